// The menus' sprites drawn through the engine draw device on the headless renderer: a picture, a
// two-line text from a font kit, a clipped text, a tinted sprite and a sprite fitted in mode 4,
// compared with a reference picture checked by eye.
#include "Draw_Menu/tests/MenuTestTools.h"
#include "GuiDeviceFixture.h"

using namespace menu_test;

namespace
{

class MenuPixelTest : public GuiDeviceTest
{
protected:
    MenuPixelTest() { m_uiWidth = 512, m_uiHeight = 384; }
    void SetUp() override
    {
        GuiDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DLC_SViewport oViewport;
        oViewport.m_iWidth = i32x(m_uiWidth);
        oViewport.m_iHeight = i32x(m_uiHeight);
        m_spEngine = std::make_unique<Menu_CEngine>();
        ASSERT_TRUE(m_spEngine->m_fn_bInit(m_spDevice.get(), &oViewport, 8, 32, 32, 1.0f, 3000.0f, 1));
    }
    void TearDown() override
    {
        m_spEngine.reset();
        GuiDeviceTest::TearDown();
    }
    // One frame: the renderer's clear, the 2D pass over the sprites' lists, the read-back.
    D3D9_SImage DrawFrame(const std::vector<Menu_CSprite *> &_roSprites)
    {
        m_spRenderer->SetBackgroundColor(NiColor(0.15f, 0.15f, 0.15f));
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        m_spDevice->m_fn_vBeginRender();
        for (Menu_CSprite *po : _roSprites)
            m_spDevice->m_fn_vExecuteDisplayList(po->m_fn_poGetDisplayList());
        m_spDevice->m_fn_vEndRender();
        m_spRenderer->EndFrame();
        return ReadBack();
    }

    // A font kit of one map, "Font", its texture and its ".def" index, loaded and in use.
    Menu_CMaterialKit *LoadFontKit()
    {
        // Glyph slots of 8 x 8, white ink in alpha: slot 0 blank (the line break's area), then a box,
        // a cross, a bar and a diagonal.
        std::vector<ui32x> oGlyphs(64 * 8, 0x00FFFFFFu);
        for (i32x iY = 0; iY < 8; iY++)
            for (i32x iX = 0; iX < 64; iX++)
            {
                const i32x iGlyph = iX / 8, x = iX % 8;
                const bool bInside = x >= 1 && x <= 6 && iY >= 1 && iY <= 6;
                bool bInk = false;
                if (iGlyph == 1)
                    bInk = bInside && (x == 1 || x == 6 || iY == 1 || iY == 6);
                else if (iGlyph == 2)
                    bInk = bInside && (x == 3 || x == 4 || iY == 3 || iY == 4);
                else if (iGlyph == 3)
                    bInk = bInside && (x == 2 || x == 3);
                else if (iGlyph == 4)
                    bInk = bInside && (x == iY || x == iY + 1);
                if (bInk)
                    oGlyphs[size_t(iY * 64 + iX)] = 0xFFFFFFFFu;
            }
        GuiTest_fn_vWriteTga("font.tga", 64, 8, oGlyphs);

        // The font kit: one map of 128 x 16 reference units whose areas are the glyph slots; the
        // index gives line n's character area n.
        std::vector<std::array<f32x, 4>> oAreas;
        for (i32x i = 0; i < 5; i++)
            oAreas.push_back({f32x(i) / 8.0f, 0.0f, f32x(i + 1) / 8.0f, 1.0f});
        const std::string oKitPath = WriteKit(m_oFolder, {{"Font", 128.0f, 16.0f, oAreas}}, "font.msh");
        WriteFile(m_oFolder.m_fn_oPath("font.def"), " \t0\t0\t0\nA\t0\t0\t0\nB\t0\t0\t0\nC\t0\t0\t0\nD\t0\t0\t0\n");
        Menu_CMaterialKit *poKit = m_spEngine->m_fn_poLoadMaterialKit(oKitPath.c_str(), DLC_Tex_Load_InTexture, 0);
        if (!poKit)
            return nullptr;
        poKit->m_fn_vUse();
        Menu_CSpriteMap *poFont = poKit->m_fn_poFindMap("font");
        if (poFont)
        {
            poFont->m_fn_vReadIndex(m_oFolder.m_fn_oPath("font.def").c_str());
            EXPECT_GE(poFont->m_fn_poGetTextureDesc()->m_iIndex, 0) << "the kit's texture is loaded by the device";
        }
        return poKit;
    }

    std::unique_ptr<Menu_CEngine> m_spEngine;
};

} // namespace

TEST_F(MenuPixelTest, SpritesInContainersMakeThePicture)
{
    // A 32 x 16 picture: a horizontal ramp of red over a vertical ramp of blue, a white frame.
    std::vector<ui32x> oPhoto(32 * 16);
    for (ui32x u = 0; u < oPhoto.size(); u++)
    {
        const ui32x uiX = u % 32, uiY = u / 32;
        const bool bFrame = uiX == 0 || uiY == 0 || uiX == 31 || uiY == 15;
        oPhoto[u] = bFrame ? 0xFFFFFFFFu : 0xFF000000u | ((uiX * 8) << 16) | 0x4000u | (uiY * 16);
    }
    GuiTest_fn_vWriteTga("photo.tga", 32, 16, oPhoto);
    Menu_CMaterialKit *poKit = LoadFontKit();
    ASSERT_NE(poKit, nullptr);
    Menu_CSpriteMap *poFont = poKit->m_fn_poFindMap("font");
    ASSERT_NE(poFont, nullptr);

    Menu_CSingleMaterial *poSingle = m_spEngine->m_fn_poCreateSingle("photo.tga", 32, 16, 0.0f, 0.0f, 1.0f, 1.0f, DLC_Tex_Load_InTexture);
    ASSERT_NE(poSingle, nullptr);
    poSingle->m_fn_vCreate();
    Menu_CSpriteMap *poPhoto = poSingle->m_fn_poGetMap();
    ASSERT_GE(poSingle->m_oTexture.m_iIndex, 0);

    // Containers in viewport pixels; the areas' sizes follow the viewport (half the reference
    // screen here, so the glyphs of 16 reference units are 8 pixels).
    TestContainer oPicture, oText, oClipped, oTinted, oFitted;
    oPicture.m_fPosX = 20, oPicture.m_fPosY = 20, oPicture.m_fSizeX = 128, oPicture.m_fSizeY = 64;
    oPicture.m_iHAlign = oPicture.m_iVAlign = 3; // stretched over the container
    oText.m_fPosX = 200, oText.m_fPosY = 24, oText.m_fSizeX = 200, oText.m_fSizeY = 100;
    oText.m_fOffsetX = 2, oText.m_fOffsetY = 3;
    oClipped = oText;
    oClipped.m_fPosY = 120;
    oClipped.m_bClip = true;
    oClipped.m_oClip = {200, 120, 254, 126}; // cuts through the sixth glyph and the first line's foot
    oTinted = oPicture;
    oTinted.m_fPosY = 110;
    oTinted.m_uiColor = oTinted.m_uiEffective = 0xFF60FF60u;
    oFitted = oPicture;
    oFitted.m_fPosY = 200, oFitted.m_fSizeX = 300, oFitted.m_fSizeY = 100;
    oFitted.m_iHAlign = 4, oFitted.m_iVAlign = 3; // both axes take the smaller scale

    struct SpriteSpec
    {
        TestContainer *m_poContainer;
        Menu_CSpriteMap *m_poMap;
        const char *m_pcText;
    } aSprites[] = {
        {&oPicture, poPhoto, nullptr}, {&oText, poFont, "ABCD\nDCBA"}, {&oClipped, poFont, "ABCDABCD\nDDCC"},
        {&oTinted, poPhoto, nullptr},  {&oFitted, poPhoto, nullptr},
    };
    std::vector<Menu_CSprite *> oSprites;
    for (const SpriteSpec &ro : aSprites)
    {
        Menu_CSprite2D *po = m_spEngine->m_fn_poNewSprite2D();
        ASSERT_NE(po, nullptr);
        po->m_fn_vSetSpriteMap(ro.m_poMap);
        po->m_fn_vSetContainer(ro.m_poContainer);
        if (!ro.m_pcText)
            po->m_fn_vSetArea(0);
        if (ro.m_poContainer == &oTinted)
            po->m_fn_vSetShadingMode(0x81, 0x11, 0); // the texture times the container's colour
        if (ro.m_pcText)
        {
            po->m_fn_vSetBlendingMode(DLC_BLEND_ALPHA);
            po->m_fn_vSetText(ro.m_pcText);
        }
        oSprites.push_back(po);
    }
    GuiTest_CLogCapture oLog;
    ui32x uiDraws = Calls("DrawIndexedPrimitiveUP");
    const D3D9_SImage oFrame = DrawFrame(oSprites);
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP") - uiDraws, ui32x(oSprites.size()));
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oFrame, GuiTest_fn_oPictureDir(m_oOldDirectory) + "/menu_sprites.png", 3, 0.01f, oReport)) << oReport;

    for (Menu_CSprite *po : oSprites)
        m_spEngine->m_fn_vReleaseSprite(po);
    poKit->m_fn_vUnuse();
    m_spEngine->m_fn_vDeleteKit(poKit);
    poSingle->m_fn_vRelease();
    m_spEngine->m_fn_vReleaseSingle(poSingle);
}

TEST_F(MenuPixelTest, GraphRibbonThenTextInOneFrame)
{
    Menu_CMaterialKit *poKit = LoadFontKit();
    ASSERT_NE(poKit, nullptr);
    Menu_CSpriteMap *poFont = poKit->m_fn_poFindMap("font");
    ASSERT_NE(poFont, nullptr);
    GuiTest_fn_vWriteTga("white.tga", 4, 4, std::vector<ui32x>(16, 0xFFFFFFFFu));
    Menu_CSingleMaterial *poWhite = m_spEngine->m_fn_poCreateSingle("white.tga", 4, 4, 0.0f, 0.0f, 1.0f, 1.0f, DLC_Tex_Load_InTexture);
    ASSERT_NE(poWhite, nullptr);
    poWhite->m_fn_vCreate();

    // A ribbon through turns both ways, coloured by its container, in a range wider than the data.
    TestContainer oGraphBox, oTextBox;
    oGraphBox.m_fPosX = 40, oGraphBox.m_fPosY = 40, oGraphBox.m_fSizeX = 400, oGraphBox.m_fSizeY = 200;
    oGraphBox.m_uiColor = 0xFFFFA040u;
    oTextBox.m_fPosX = 60, oTextBox.m_fPosY = 280, oTextBox.m_fSizeX = 300, oTextBox.m_fSizeY = 40;
    oTextBox.m_fOffsetX = 2, oTextBox.m_fOffsetY = 3;
    Menu_CSpriteGraph *poGraph = m_spEngine->m_fn_poNewSpriteGraph();
    ASSERT_NE(poGraph, nullptr);
    poGraph->m_fn_vSetSpriteMap(poWhite->m_fn_poGetMap());
    poGraph->m_fn_vSetShadingMode(0x81, 0x11, 0);
    poGraph->m_fn_vSetContainer(&oGraphBox);
    poGraph->m_fn_vSetRange(-1.0f, 0.0f, 11.0f, 10.0f);
    poGraph->m_fn_vSetWidth(6.0f);
    const f32x afPoints[][2] = {{0, 1}, {2, 8}, {4, 3}, {5, 3}, {6, 3.2f}, {8, 9}, {10, 2}};
    for (const auto &a : afPoints)
        poGraph->m_fn_vAddData(a[0], a[1]);
    Menu_CSprite2D *poText = m_spEngine->m_fn_poNewSprite2D();
    ASSERT_NE(poText, nullptr);
    poText->m_fn_vSetSpriteMap(poFont);
    poText->m_fn_vSetContainer(&oTextBox);
    poText->m_fn_vSetBlendingMode(DLC_BLEND_ALPHA);
    poText->m_fn_vSetText("ABCDDCBA\nDACB");

    GuiTest_CLogCapture oLog;
    ui32x uiDraws = Calls("DrawIndexedPrimitiveUP");
    const D3D9_SImage oFrame = DrawFrame({poGraph, poText});
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP") - uiDraws, 2u);
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oFrame, GuiTest_fn_oPictureDir(m_oOldDirectory) + "/menu_graph_text.png", 3, 0.01f, oReport)) << oReport;

    m_spEngine->m_fn_vReleaseSprite(poText);
    m_spEngine->m_fn_vReleaseSprite(poGraph);
    poKit->m_fn_vUnuse();
    m_spEngine->m_fn_vDeleteKit(poKit);
    poWhite->m_fn_vRelease();
    m_spEngine->m_fn_vReleaseSingle(poWhite);
}
