// The engine draw device: vertex formats, colour conversion, capabilities per machine, adapters,
// the frame bracket, texture loading, texel reads and material states, with the device's effects
// read from the Direct3D stand-in's counters and the renderer's state cache.
#include "GuiDeviceFixture.h"
#include "app/GameWorld.h"
#include "basic/Handle.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"
#include "stagebuilder/StageData.h"
#include <cstring>
#include <map>

namespace
{

// The layouts are functions, not constants, so the case tables below can hold them as function
// pointers and each layout is built on its first call. The static local then lives until the
// program ends, which keeps the returned reference valid. The masks are given as red, green, blue,
// alpha, so this layout holds ARGB with alpha in the top byte.
const NiPixelLayout &Layout8888()
{
    static const NiPixelLayout s_o = NiPixelLayout::CreateFromRGBAMasks(32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u);
    return s_o;
}
// The alpha mask is 0, so a conversion out of this layout has no alpha bits to widen and must
// supply opaque alpha itself: 0xF800 becomes 0xFFFF0000.
const NiPixelLayout &Layout565()
{
    static const NiPixelLayout s_o = NiPixelLayout::CreateFromRGBAMasks(16, 0xF800u, 0x7E0u, 0x1Fu, 0);
    return s_o;
}
// Alpha is the single bit 0x8000, and green has 5 bits here against 6 in the 565 layout. A
// conversion between the two therefore rescales green even though both pixels are 16 bits wide.
const NiPixelLayout &Layout1555()
{
    static const NiPixelLayout s_o = NiPixelLayout::CreateFromRGBAMasks(16, 0x7C00u, 0x3E0u, 0x1Fu, 0x8000u);
    return s_o;
}
const NiPixelLayout &Layout4444()
{
    static const NiPixelLayout s_o = NiPixelLayout::CreateFromRGBAMasks(16, 0xF00u, 0xF0u, 0xFu, 0xF000u);
    return s_o;
}

// Counts the callbacks of command 103.
class CountingCallback : public DLC_CCallback
{
public:
    // Display lists call this through the base class. The count lets a test tell a callback that
    // was skipped from one that ran twice.
    void m_fn_vCall() override { ++m_iCalls; }
    i32x m_iCalls = 0;
};

// Reaches a source texture's pixel data, as code that fills a texture in memory does.
struct GuiTest_SPixelAccess : NiSourceTexture
{
    static NiPixelDataPtr NiSourceTexture::*Member() { return &GuiTest_SPixelAccess::m_spPixelData; }
};

} // namespace

// Runs on a device without a renderer, since format and size are plain arithmetic on flags. Each
// size is computed from the format just returned, not from the inputs, so a wrong format would
// usually show up twice.
TEST(NiGuiDevice, VertexFormatsAndTheirSizes)
{
    NiGuiDevice oDevice;
    GuiTest_CLogCapture oLog;
    // The rows show how the parts add up. From 0x142 with 24 bytes, normals add 0x10 and 12 bytes,
    // giving 0x152 and 36. Specular adds 0x80 and 4 bytes, and a second texture set 0x100 and 8
    // bytes, giving 0x2C2 and again 36. A transformed position takes 16 bytes where an
    // untransformed one takes 12.
    const struct
    {
        i32x m_bTransformed, m_bNormals, m_bDiffuse, m_bSpecular, m_iSets;
        i32x m_iFormat, m_iSize;
        bool m_bReport;
    } aCases[] = {
        {1, 0, 1, 0, 1, 0x144, 28, false},
        {0, 0, 1, 0, 1, 0x142, 24, false},
        {0, 1, 1, 0, 1, 0x152, 36, false},
        {0, 0, 1, 1, 2, 0x2C2, 36, false},
        {1, 0, 0, 0, 0, 0x004, 16, false},
        {1, 1, 1, 0, 1, 0x144, 28, true}, // normals dropped from transformed vertices
    };
    for (const auto &ro : aCases)
    {
        // The log is emptied for each case; otherwise a report from an earlier row would satisfy
        // or spoil the check of a later one.
        oLog.m_fn_vClear();
        i32x iFormat = oDevice.m_fn_iGetVertexFormat(ro.m_bTransformed, ro.m_bNormals, ro.m_bDiffuse, ro.m_bSpecular, ro.m_iSets);
        EXPECT_EQ(iFormat, ro.m_iFormat);
        EXPECT_EQ(oDevice.m_fn_iGetVertexSize(iFormat), ro.m_iSize) << std::hex << iFormat;
        EXPECT_EQ(oLog.m_fn_bHas("can't have transformed vertices with normals! (!_bNormals)"), ro.m_bReport) << std::hex << iFormat;
    }
}

TEST(NiGuiDevice, ColourConversionBetweenPixelFormats)
{
    // Widening must spread a channel over the full 0 to 255 range, not just shift it. In 0x8421
    // the channels are red 16 of 31, green 33 of 63 and blue 1 of 31, which become 0x84, 0x86 and
    // 0x08. Narrowing 0x12345678 to four bits per channel gives 1, 3, 5 and 7, hence 0x1357.
    const struct
    {
        ui32x m_uiColour;
        const NiPixelLayout &(*m_pfnFrom)();
        const NiPixelLayout &(*m_pfnTo)();
        ui32x m_uiExpected;
    } aCases[] = {
        {0x12345678u, Layout8888, Layout8888, 0x12345678u}, // equal widths copy unchanged
        {0xF800u, Layout565, Layout8888, 0xFFFF0000u},       // no alpha in the source: opaque
        {0x07E0u, Layout565, Layout8888, 0xFF00FF00u},
        {0x001Fu, Layout565, Layout8888, 0xFF0000FFu},
        {0x8421u, Layout565, Layout8888, 0xFF848608u},
        {0xFFFF0000u, Layout8888, Layout565, 0xF800u},
        {0x80FF8000u, Layout8888, Layout1555, 0xFE00u}, // alpha 0x80 rounds to the one bit
        {0x7C00u, Layout1555, Layout565, 0xF800u},      // red and blue 5 bits on both sides
        {0x83E0u, Layout1555, Layout565, 0x07E0u},
        {0xF0F0u, Layout4444, Layout8888, 0xFF00FF00u},
        {0x12345678u, Layout8888, Layout4444, 0x1357u},
        {0xABCDu, Layout4444, Layout4444, 0xABCDu},
        {0xABCDu, Layout1555, Layout1555, 0xABCDu},
    };
    for (const auto &ro : aCases)
        EXPECT_EQ(NiGuiDevice::m_fn_uiConvertColor(ro.m_uiColour, ro.m_pfnFrom(), ro.m_pfnTo()), ro.m_uiExpected) << std::hex << ro.m_uiColour;
    // Every 565 colour survives the round trip through 32 bits.
    ui32x uiWrong = 0;
    // Wrong results are summed and checked once after the loop, so a broken conversion gives a
    // single failure with a count instead of up to 65536 messages. The loop covers each 16-bit
    // value, which is the whole range of the 565 layout.
    for (ui32x ui = 0; ui < 0x10000; ui++)
    {
        ui32x uiWide = NiGuiDevice::m_fn_uiConvertColor(ui, Layout565(), Layout8888());
        uiWrong += NiGuiDevice::m_fn_uiConvertColor(uiWide, Layout8888(), Layout565()) != ui;
    }
    EXPECT_EQ(uiWrong, 0u);
}

TEST(NiGuiDevice, UnimplementedSlotsReportAndAnswerTheirValue)
{
    NiGuiDevice oDevice;
    GuiTest_CLogCapture oLog;
    EXPECT_EQ(oDevice.m_fn_iCheckDisplayMode(0, 0, 16), -1);
    EXPECT_TRUE(oLog.m_fn_bHas("not implemented (falsex)"));
    oDevice.m_fn_vSelectAdapter(0);
    oDevice.m_fn_vSetOption(0);
    oDevice.m_fn_vSetGammaLevel(0);
    CMatrix oMatrix;
    EXPECT_EQ(oDevice.m_fn_poGetWorldMatrix(&oMatrix), nullptr);
    EXPECT_EQ(oDevice.m_fn_iGetClosingFlag(0), 0);
    EXPECT_EQ(oDevice.m_fn_iGetImposterSetting(0), 0);
    // One report is expected from each of the seven calls above. The search restarts one character
    // past the last hit, so it moves forward and ends at npos. The count is taken before the calls
    // to m_fn_bInit and m_fn_bIsFullScreen, which are checked separately.
    size_t uiReports = 0;
    for (size_t u = oLog.m_fn_roText().find("not implemented"); u != std::string::npos; u = oLog.m_fn_roText().find("not implemented", u + 1))
        uiReports++;
    EXPECT_EQ(uiReports, 7u);
    // Initialisation answers 1 even with null pointers and no renderer, but it leaves the
    // full-screen flag unset. The query that follows therefore answers false and reports that the
    // flag was not initialised.
    EXPECT_EQ(oDevice.m_fn_bInit(nullptr, 0, 640, 480, 16, 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_FALSE(oDevice.m_fn_bIsFullScreen());
    EXPECT_TRUE(oLog.m_fn_bHas("FULLSCREEN FLAG NOT INITIALIZED"));
    // Without a renderer there are no adapters and no capabilities to read.
    EXPECT_EQ(oDevice.m_fn_iGetTextureCount(), 0);
}

TEST(NiGuiDevice, CommandsItDoesNotExecuteLeaveTheirDataAlone)
{
    NiGuiDevice oDevice;
    DLC_SVertexList oList;
    DLC_CIndexedTriangleList oTriangles;
    i32x aiVideo[4] = {1, 2, 3, 4};
    CountingCallback oCallback;
    // Each command holds its code, its data and a pointer to the next command; a null next pointer
    // ends the list. Taking the address of aNested[1] inside the array's own initialiser is valid
    // because the storage already exists.
    DLC_SDisplayCommand aNested[2] = {{DLC_Cmd_SetScreenVertexFormat, &oList, &aNested[1], 0}, {DLC_Cmd_Callback, &oCallback, nullptr, 0}};
    // The nested list sits in the middle on purpose. Two callbacks are expected, one from aNested
    // and one from the command after the nested call, which shows that execution returns to the
    // outer list. The video words and the locked index pointer must come out unchanged.
    DLC_SDisplayCommand aList[5] = {
        {DLC_Cmd_IsVideoEnded, aiVideo, &aList[1], 0},
        {DLC_Cmd_LockIndices, &oTriangles, &aList[2], 0},
        {DLC_Cmd_CallList, aNested, &aList[3], 0},
        {DLC_Cmd_Callback, &oCallback, &aList[4], 0},
        {DLC_Cmd_None, nullptr, nullptr, 0},
    };
    oDevice.m_fn_vExecuteDisplayList(aList);
    EXPECT_EQ(oList.m_uiVertexFormat, NiGuiDevice::SCREEN_VERTEX_FORMAT);
    EXPECT_EQ(oCallback.m_iCalls, 2);
    EXPECT_EQ(aiVideo[0], 1);
    EXPECT_EQ(oTriangles.m_lpi16LockedIndices, nullptr);
    // A list that calls itself ends at the nesting limit instead of exhausting the stack.
    DLC_SDisplayCommand oLoop = {DLC_Cmd_CallList, nullptr, nullptr, 0};
    // The command's data is the command itself, so each level opens another one and no next
    // pointer ever ends the descent. The test passes simply by returning. The data pointer is set
    // after the declaration, once the object is complete.
    oLoop.m_p_vData = &oLoop;
    oDevice.m_fn_vExecuteDisplayList(&oLoop);
    oDevice.m_fn_vExecuteDisplayList(nullptr);
}

TEST_F(GuiDeviceTest, CapabilityWordsPerMachine)
{
    // The two machines differ in their stage count and in one texture operation bit: 0x2FFF0 less
    // 0x200 is 0x2FDF0. The remaining capability words are expected to be equal on both, so they
    // are checked with fixed values inside the loop.
    const struct
    {
        const char *m_pcProfile;
        i32x m_iStages;
        ui32x m_uiTextureOps;
    } aCases[] = {
        {"sm3", 8, 0x2FFF0u},
        {"ff2", 2, 0x2FDF0u},
    };
    for (const auto &ro : aCases)
    {
        SCOPED_TRACE(ro.m_pcProfile);
        // The order matters: the old device goes first, then the profile changes, then a renderer
        // is created on it and handed to a new device. m_fn_vSetRenderer is what fills
        // m_oDeviceCaps, so a device kept from the previous round would still show the previous
        // machine.
        m_spDevice.reset();
        UseProfile(D3D9_fn_roPreset(ro.m_pcProfile));
        ASSERT_NE(Create(Params(32, 16)), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_spDevice = std::make_unique<NiGuiDevice>();
        m_spDevice->m_fn_vSetRenderer(m_spRenderer);
        const DLC_SDeviceCaps &c = m_spDevice->m_oDeviceCaps;
        EXPECT_EQ(c.m_iWord1, 0);
        EXPECT_EQ(c.m_uibfDeviceFlags, ui32x(DLC_DeviceFlag_HardwareTL));
        EXPECT_EQ(c.m_iNumTextureStages, ro.m_iStages); // the smaller of stages and textures
        EXPECT_EQ(c.m_uibfTextureFormats, 0x1Du);       // never DXT3 while not permitted
        EXPECT_EQ(c.m_i32bfTextureCaps, 0x1 | 0x8 | 0x10 | 0x40 | 0x200 | 0xC00 | 0x400000 | 0x7000 | 0x1000000);
        EXPECT_EQ(c.m_iMaxAnisotropy, 2);
        EXPECT_EQ(c.m_uibfBlendCaps, 0x1FFu);
        EXPECT_EQ(c.m_uibfBlendCaps & 0x108u, 0x108u);
        EXPECT_EQ(c.m_uibfTextureOpCaps, ro.m_uiTextureOps);
        EXPECT_EQ(c.m_uibfCullCaps, 7u);
        EXPECT_EQ(c.m_iWord10, 3);
        EXPECT_EQ(c.m_iWord11, 15);
        EXPECT_EQ(c.m_uibfDepthCompareCaps, 0x1Fu);
        EXPECT_EQ(c.m_iWord14, 64);
        EXPECT_EQ(c.m_iRenderTarget565, 1);
    }
    // ff2 lacks blending by texture alpha; a DXT permission shows DXT3 only where it exists.
    EXPECT_EQ(m_spDevice->m_oDeviceCaps.m_uibfTextureOpCaps & 0x200u, 0u);
    // These checks rely on the loop having ended on ff2. The permission is read when the
    // capabilities are queried, so a second query into oCaps is needed after setting it. On ff2
    // the DXT3 bit stays off even with permission; on the sm3 machine below the same steps turn it
    // on.
    m_spDevice->m_bAllowDXT = 1;
    DLC_SDeviceCaps oCaps = {};
    m_spDevice->m_fn_vGetDeviceCaps(&oCaps, 0, 640, 480, 16);
    EXPECT_EQ(oCaps.m_uibfTextureFormats & DLC_TexFormat_DXT3, 0u);

    // Without anisotropy nor border addressing, and a failing caps query.
    D3D9_SProfile oProfile = D3D9_fn_roPreset("sm3");
    oProfile.m_oCaps.RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    oProfile.m_oCaps.TextureAddressCaps &= ~D3DPTADDRESSCAPS_BORDER;
    m_spDevice.reset();
    UseProfile(oProfile);
    ASSERT_NE(Create(Params(32, 16)), nullptr);
    m_spDevice = std::make_unique<NiGuiDevice>();
    m_spDevice->m_fn_vSetRenderer(m_spRenderer);
    EXPECT_EQ(m_spDevice->m_oDeviceCaps.m_i32bfTextureCaps & (0x400000 | 0x1000000), 0);
    EXPECT_EQ(m_spDevice->m_oDeviceCaps.m_iMaxAnisotropy, 0);
    m_spDevice->m_bAllowDXT = 1;
    m_spDevice->m_fn_vGetDeviceCaps(&oCaps, 0, 640, 480, 16);
    EXPECT_EQ(oCaps.m_uibfTextureFormats & DLC_TexFormat_DXT3, ui32x(DLC_TexFormat_DXT3));
    GuiTest_CLogCapture oLog;
    // Makes the next GetDeviceCaps call fail. oCaps still holds the results of the successful
    // query just before, so a blend word of 0 afterwards shows that a failed query clears the
    // structure instead of leaving old values in it.
    D3D9_fn_vFailNthCall("GetDeviceCaps", 1);
    m_spDevice->m_fn_vGetDeviceCaps(&oCaps, 0, 640, 480, 16);
    EXPECT_TRUE(oLog.m_fn_bHas("can't get device caps! (hr == D3D_OK)"));
    EXPECT_EQ(oCaps.m_uibfBlendCaps, 0u);
}

TEST_F(GuiDeviceTest, AdaptersAndDisplayModesComeFromTheSystemDescription)
{
    const NiDX9SystemDesc *poDesc = NiDX9Renderer::GetSystemDesc();
    ASSERT_NE(poDesc, nullptr);
    ASSERT_EQ(m_spDevice->m_fn_iGetNumAdapters(), 1);
    const NiDX9AdapterDesc *poAdapter = poDesc->GetAdapter(0);
    ASSERT_NE(poAdapter, nullptr);
    ASSERT_GT(poAdapter->GetModeCount(), 0u);
    EXPECT_EQ(m_spDevice->m_fn_iGetNumDisplayModes(0), i32x(poAdapter->GetModeCount()));
    // The vector starts with one value, so the size check proves that modes are appended and
    // existing content is kept. Each mode takes three words: width, height and format. Mode 0
    // therefore lies at indices 1 to 3 and mode 1 at 4 to 6.
    std::vector<ui32x> oModes = {7};
    m_spDevice->m_fn_vGetDisplayModes(0, &oModes);
    ASSERT_EQ(oModes.size(), 1 + 3 * size_t(poAdapter->GetModeCount()));
    for (ui32x ui = 0; ui < poAdapter->GetModeCount(); ui++)
    {
        EXPECT_EQ(oModes[1 + 3 * ui], poAdapter->GetMode(ui)->m_uiWidth);
        EXPECT_EQ(oModes[2 + 3 * ui], poAdapter->GetMode(ui)->m_uiHeight);
        EXPECT_EQ(oModes[3 + 3 * ui], ui32x(poAdapter->GetMode(ui)->m_eFormat));
    }
    EXPECT_EQ(oModes[1], 640u);
    EXPECT_EQ(oModes[2], 480u);
    const D3DADAPTER_IDENTIFIER9 *poOut = nullptr;
    // The description comes back twice, as the return value and through the out pointer. Both must
    // be the address of the identifier inside the system description, not of a copy, so the result
    // is valid only as long as that description is.
    EXPECT_EQ(m_spDevice->m_fn_szGetAdapterDescription(0, &poOut), &poAdapter->GetIdentifier());
    EXPECT_EQ(poOut, &poAdapter->GetIdentifier());
    EXPECT_STREQ(poOut->Description, "Zvm2005 Direct3D 9 over OpenGL (sm3)");
    // Adapters beyond the list.
    for (i32x iAdapter : {1, -1, 1000})
    {
        EXPECT_EQ(m_spDevice->m_fn_iGetNumDisplayModes(iAdapter), 0);
        // The out pointer is set to a real identifier first. Finding it null afterwards shows that
        // the call writes it for a bad index too, so a caller cannot go on with the adapter of an
        // earlier call.
        poOut = &poAdapter->GetIdentifier();
        EXPECT_EQ(m_spDevice->m_fn_szGetAdapterDescription(iAdapter, &poOut), nullptr);
        EXPECT_EQ(poOut, nullptr);
        std::vector<ui32x> oNone;
        m_spDevice->m_fn_vGetDisplayModes(iAdapter, &oNone);
        EXPECT_TRUE(oNone.empty());
    }
}

TEST_F(GuiDeviceTest, BeginAndEndBracketThePassInOrder)
{
    NiDX9RenderState *poCache = Cache();
    // States the pass must change, so that each shows on the device.
    poCache->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    poCache->SetRenderState(D3DRS_FOGENABLE, TRUE);
    poCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // The cache numbers sampler states from 0 while the D3DSAMP values start at 1, hence the
    // subtraction here and in the reads below. Passing the plain enum value would address the
    // neighbouring state.
    poCache->SetSamplerState(0, D3DSAMP_MINFILTER - 1, D3DTEXF_POINT);
    GuiTest_STexture oPanel("panel.tga");
    GuiTest_fn_vWriteTga("panel.tga", 4, 4, std::vector<ui32x>(16, 0xFF102030u));
    Execute(DLC_Cmd_LoadTexture, &oPanel.m_oDesc);
    bool bChanged = false, bMip = false;
    // A texture is bound to stage 3 so that the pass has something to unbind beyond stage 0.
    // Handle 0 is valid here because this is the first texture the device loads and handles count
    // up from 0. Without a bound texture the cache would have no change to send and SetTexture
    // would be missing from the log.
    poCache->SetTexture(3, m_spRenderer->GetTextureManager()->PrepareTextureForRendering(m_spDevice->m_fn_poGetTexture(0), bChanged, bMip));
    ASSERT_NE(poCache->GetTexture(3), nullptr);
    m_spRenderer->BeginFrame();

    // Logging starts after BeginFrame, so the log holds just the calls of the pass itself.
    D3D9_fn_roHooks().m_bLog = true;
    D3D9_fn_roHooks().m_oLog.clear();
    m_spDevice->m_fn_vBeginRender();
    // Runs of the same call are folded into one entry, which makes the check independent of how
    // many states are set. A group that is interrupted and resumed would appear twice and fail.
    // Clear is let through the filter so that a clear at the start of the pass would be noticed.
    std::vector<std::string> oBegin;
    for (const std::string &ro : D3D9_fn_roHooks().m_oLog)
        if (ro == "SetViewport" || ro == "SetRenderState" || ro == "SetTexture" || ro == "SetSamplerState" || ro == "Clear")
            if (oBegin.empty() || oBegin.back() != ro)
                oBegin.push_back(ro);
    EXPECT_EQ(oBegin, (std::vector<std::string>{"SetViewport", "SetRenderState", "SetTexture", "SetSamplerState"}));
    // The states before the pass were saved for the hand-back.
    EXPECT_EQ(poCache->GetSavedRenderState(D3DRS_SRCBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(poCache->GetRenderState(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(poCache->GetRenderState(D3DRS_FOGENABLE), 0u);
    for (ui32x ui = 0; ui < 8; ui++)
        EXPECT_EQ(poCache->GetTexture(ui), nullptr) << ui;
    EXPECT_EQ(poCache->GetSamplerState(0, D3DSAMP_MINFILTER - 1), ui32x(D3DTEXF_LINEAR));
    EXPECT_EQ(poCache->GetSamplerState(0, D3DSAMP_MAGFILTER - 1), ui32x(D3DTEXF_LINEAR));
    EXPECT_EQ(poCache->GetSamplerState(0, D3DSAMP_ADDRESSU - 1), ui32x(D3DTADDRESS_CLAMP));
    EXPECT_EQ(poCache->GetSamplerState(0, D3DSAMP_ADDRESSV - 1), ui32x(D3DTADDRESS_CLAMP));
    EXPECT_EQ(poCache->GetVertexShader(), nullptr);
    EXPECT_EQ(poCache->GetPixelShader(), nullptr);
    D3DVIEWPORT9 oViewport = {};
    m_spRenderer->GetD3DDevice()->GetViewport(&oViewport);
    EXPECT_EQ(oViewport.Width, m_uiWidth);
    EXPECT_EQ(oViewport.Height, m_uiHeight);
    // The device remembers depth states in its own codes and skips what has not changed. If this
    // record and the real states disagreed at the start of a pass, the first material would be
    // skipped wrongly. Mode 1 with compare 2 must therefore match depth test on, depth writes on
    // and less-or-equal.
    const DLC_SDepthStates &roDepth = m_spDevice->m_oCurrentMaterialStates.m_oDepth;
    EXPECT_EQ(roDepth.m_uiApply, 3u);
    EXPECT_EQ(roDepth.m_iMode, 1);
    EXPECT_EQ(roDepth.m_iCompare, 2);
    // What the remembered depth states say is what the device does.
    EXPECT_EQ(poCache->GetRenderState(D3DRS_ZENABLE), ui32x(D3DZB_TRUE));
    EXPECT_EQ(poCache->GetRenderState(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(poCache->GetRenderState(D3DRS_ZFUNC), ui32x(D3DCMP_LESSEQUAL));

    // A blend command inside the pass goes through the same cache as the renderer's states. After
    // the end of the pass the source blend must be the ONE saved at the beginning, whatever was
    // set in between.
    i32x iBlend = DLC_BLEND_ADD;
    Execute(DLC_Cmd_SetBlendMode, &iBlend);
    D3D9_fn_roHooks().m_oLog.clear();
    // The clear count is read before the end of the pass and compared after it, so exactly one
    // clear may happen. The folded log then fixes the order: the clear comes before any render
    // state is handed back.
    ui32x uiClears = Calls("Clear");
    m_spDevice->m_fn_vEndRender();
    EXPECT_EQ(Calls("Clear"), uiClears + 1);
    std::vector<std::string> oEnd;
    for (const std::string &ro : D3D9_fn_roHooks().m_oLog)
        if (ro == "SetRenderState" || ro == "Clear")
            if (oEnd.empty() || oEnd.back() != ro)
                oEnd.push_back(ro);
    EXPECT_EQ(oEnd, (std::vector<std::string>{"Clear", "SetRenderState"}));
    D3D9_fn_roHooks().m_bLog = false;
    // Every render state is the renderer's again.
    EXPECT_EQ(poCache->GetRenderState(D3DRS_SRCBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(poCache->GetRenderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(poCache->GetRenderState(D3DRS_FOGENABLE), 1u);
    m_spRenderer->EndFrame();
}

TEST_F(GuiDeviceTest, TexturesLoadByNameUnderHandlesThatAreNeverReused)
{
    GuiTest_fn_vWriteArgbDds("a.dds", 8, 4, std::vector<ui32x>(32, 0xFF00FF00u));
    GuiTest_fn_vWriteTga("a.tga", 4, 2, std::vector<ui32x>(8, 0xFFFF0000u));
    GuiTest_fn_vWriteTga("abcd.tga", 2, 2, std::vector<ui32x>(4, 0xFF0000FFu));
    GuiTest_fn_vWriteTga("long_name.tga", 16, 8, std::vector<ui32x>(128, 0xFF808080u));
    GuiTest_fn_vWriteBytes("bad.tga", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    GuiTest_CLogCapture oLog;
    // The expected sizes tell which file was picked. a.dds is 8 by 4 and a.tga is 4 by 2, so a
    // result of 8 by 4 for "a.tga" means the DDS was read. The order of rows also sets the
    // handles, 0 to 6, with the missing files counted in.
    const struct
    {
        const char *m_pcName;
        i32x m_iWidth, m_iHeight;
        bool m_bFound;
    } aCases[] = {
        {"a.tga", 8, 4, true},          // the ".dds" counterpart wins
        {"a.bmp", 8, 4, true},          // any extension is replaced
        {"abcd", 2, 2, true},           // four characters: the whole name gets the extensions
        {"long_name.xyz", 16, 8, true},
        {"missing.tga", -1, -1, false},
        {"bad.tga", -1, -1, false},     // a file the readers refuse counts as missing
        {"", -1, -1, false},
    };
    i32x iHandle = 0;
    for (const auto &ro : aCases)
    {
        SCOPED_TRACE(ro.m_pcName);
        oLog.m_fn_vClear();
        GuiTest_STexture oTexture(ro.m_pcName);
        // A value other than the expected -1 is put in first, so the check below proves that
        // loading writes this word, for missing files as well.
        oTexture.m_oDesc.m_iLoadWord = 5;
        Execute(DLC_Cmd_LoadTexture, &oTexture.m_oDesc);
        EXPECT_EQ(oLog.m_fn_bHas(std::string("texture '") + ro.m_pcName + "' not found"), !ro.m_bFound);
        // Even a missing file gets a handle, so later commands on it are harmless.
        EXPECT_EQ(oTexture.m_oDesc.m_iIndex, iHandle++);
        EXPECT_EQ(oTexture.m_oDesc.m_iLoadWord, -1);
        EXPECT_EQ(oTexture.m_oDesc.m_iLoadedWidth, oTexture.m_oDesc.m_iWidth);
        EXPECT_EQ(oTexture.m_oDesc.m_iLoadedHeight, oTexture.m_oDesc.m_iHeight);
        if (ro.m_bFound)
        {
            EXPECT_EQ(oTexture.m_oDesc.m_iWidth, ro.m_iWidth);
            EXPECT_EQ(oTexture.m_oDesc.m_iHeight, ro.m_iHeight);
        }
        // The read is issued for each case, including those without a file, to exercise the handle
        // of a missing texture. The colour is checked for "a.tga" alone: green comes from the DDS,
        // red would come from the TGA.
        DLC_STexelQuery oQuery = {&oTexture.m_oDesc, 0, 0, 0x12345678u};
        Execute(DLC_Cmd_GetTexturePixel, &oQuery);
        if (std::string(ro.m_pcName) == "a.tga")
        {
            EXPECT_EQ(oQuery.m_uiColour, 0xFF00FF00u);
        }
    }
    // The descriptors of the loop are gone by now, yet all seven entries are still counted. An
    // entry belongs to the device and stays until a release command names it.
    EXPECT_EQ(m_spDevice->m_fn_iGetTextureCount(), i32x(std::size(aCases)));

    // A second load into one descriptor keeps its handle and replaces the texture.
    GuiTest_STexture oTwice("abcd");
    Execute(DLC_Cmd_LoadTexture, &oTwice.m_oDesc);
    const i32x iTwice = oTwice.m_oDesc.m_iIndex;
    // This reference keeps the first texture alive across the second load. The comparison below
    // then works on two live objects, not on an address that may have been reused, and a count of
    // 1 shows that the test holds the last reference.
    NiTexturePtr spFirst = m_spDevice->m_fn_poGetTexture(iTwice);
    oTwice.m_oName = "a.tga";
    // Assigning the string may move its buffer, so the pointer to its characters has to be fetched
    // again before the next load.
    oTwice.m_szName = oTwice.m_oName.c_str();
    Execute(DLC_Cmd_LoadTextureTemp, &oTwice.m_oDesc);
    EXPECT_EQ(oTwice.m_oDesc.m_iIndex, iTwice);
    EXPECT_NE(m_spDevice->m_fn_poGetTexture(iTwice), spFirst);
    EXPECT_EQ(oTwice.m_oDesc.m_iWidth, 8);
    EXPECT_EQ(spFirst->GetRefCount(), 1u); // the device let go of the first one
    spFirst = nullptr;

    // Releases: the entry goes, the handle is never given again; -1 only clears word 10.
    oTwice.m_oDesc.m_iReleaseWord = 9;
    Execute(DLC_Cmd_ReleaseTexture, &oTwice.m_oDesc);
    EXPECT_EQ(oTwice.m_oDesc.m_iIndex, -1);
    EXPECT_EQ(oTwice.m_oDesc.m_iReleaseWord, 0);
    EXPECT_EQ(m_spDevice->m_fn_poGetTexture(iTwice), nullptr);
    const i32x iCount = m_spDevice->m_fn_iGetTextureCount();
    oTwice.m_oDesc.m_iReleaseWord = 9;
    Execute(DLC_Cmd_ReleaseTexture, &oTwice.m_oDesc);
    EXPECT_EQ(oTwice.m_oDesc.m_iReleaseWord, 0);
    EXPECT_EQ(m_spDevice->m_fn_iGetTextureCount(), iCount);
    // After the release the descriptor holds -1 and is treated as new. The seven cases took
    // handles 0 to 6 and oTwice had 7, so this load gets 8. A copy of handle 7 kept elsewhere thus
    // finds nothing rather than a different texture.
    Execute(DLC_Cmd_LoadTexture, &oTwice.m_oDesc);
    EXPECT_EQ(oTwice.m_oDesc.m_iIndex, iTwice + 1);
}

TEST_F(GuiDeviceTest, TexelReadsWidenToArgbAndStayInsideTheTexture)
{
    // The image readers give 24 or 32 bits; 16-bit pixels come from code that fills a texture's
    // pixel data (the GUI textures), as here.
    GuiTest_fn_vWriteDds("rgb565.dds", 2, 2, 16, {0xF800u, 0x7E0u, 0x1Fu, 0}, {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu});
    GuiTest_fn_vWriteArgbDds("argb.dds", 2, 2, {0x80FF0000u, 0x4000FF00u, 0x000000FFu, 0xFFFFFFFFu});
    GuiTest_fn_vWriteTga24("rgb24.tga", 2, 2, 0x00123456u);
    // o565 and o4444 first load the 32-bit file to obtain a device entry and a source texture;
    // their pixels are replaced below. oNone is left out of the loading loop on purpose and stands
    // for a descriptor that was never loaded.
    GuiTest_STexture o565File("rgb565.dds"), oArgb("argb.dds"), o24("rgb24.tga"), o565("argb.dds"), o4444("argb.dds"), oNone("none");
    for (GuiTest_STexture *po : {&o565File, &oArgb, &o24, &o565, &o4444})
        Execute(DLC_Cmd_LoadTexture, &po->m_oDesc);
    const struct
    {
        GuiTest_STexture *m_poTexture;
        const NiPixelLayout &(*m_pfnLayout)();
        ui16x m_a4_usPixels[4];
    } aSixteen[] = {{&o565, Layout565, {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu}}, {&o4444, Layout4444, {0x8F00u, 0x40F0u, 0x000Fu, 0xFFFFu}}};
    for (const auto &ro : aSixteen)
    {
        NiSourceTexture *poSource = NiDynamicCast<NiSourceTexture>(m_spDevice->m_fn_poGetTexture(ro.m_poTexture->m_oDesc.m_iIndex));
        ASSERT_NE(poSource, nullptr);
        // The replacement has one level of 2 by 2 pixels at two bytes each, which is the 8 bytes
        // copied. Assigning it through the member pointer leaves the texture object and its handle
        // as they were, so the query reaches the new pixels by the usual route.
        NiPixelData *poPixels = new NiPixelData(2, 2, ro.m_pfnLayout(), 1);
        std::memcpy(poPixels->GetPixels(0), ro.m_a4_usPixels, 8);
        poSource->*GuiTest_SPixelAccess::Member() = poPixels;
    }
    // Pixels run along the row first, so x 0, y 1 is the third value: 0x001F in the 565 texture
    // reads as 0xFF0000FF. Four-bit channels are doubled, so 0x8F00 gives alpha 0x88 and red 0xFF.
    // The pair of 0x7FFFFFFF would overflow an offset calculation, so the range has to be tested
    // before any offset is formed.
    const struct
    {
        DLC_STextureDesc *m_poTexture;
        i32x m_iX, m_iY;
        ui32x m_uiExpected;
    } aCases[] = {
        {&o565.m_oDesc, 0, 0, 0xFFFF0000u},
        {&o565.m_oDesc, 1, 0, 0xFF00FF00u},
        {&o565.m_oDesc, 0, 1, 0xFF0000FFu},
        {&o565.m_oDesc, 1, 1, 0xFFFFFFFFu},
        {&o4444.m_oDesc, 0, 0, 0x88FF0000u},
        {&o4444.m_oDesc, 1, 0, 0x4400FF00u},
        {&o4444.m_oDesc, 0, 1, 0x000000FFu},
        {&oArgb.m_oDesc, 0, 0, 0x80FF0000u},
        {&oArgb.m_oDesc, 1, 0, 0x4000FF00u},
        {&oArgb.m_oDesc, 1, 1, 0xFFFFFFFFu},
        // Coordinates from scripts outside level 0 keep the query's colour.
        {&oArgb.m_oDesc, 2, 0, 0xDEADBEEFu},
        {&oArgb.m_oDesc, 0, 2, 0xDEADBEEFu},
        {&oArgb.m_oDesc, -1, 0, 0xDEADBEEFu},
        {&oArgb.m_oDesc, 0, -1, 0xDEADBEEFu},
        {&o565.m_oDesc, 0x7FFFFFFF, 0x7FFFFFFF, 0xDEADBEEFu},
        // Three bytes per pixel, and a descriptor without a texture.
        {&o565File.m_oDesc, 0, 0, 0xDEADBEEFu},
        {&o24.m_oDesc, 0, 0, 0xDEADBEEFu},
        {&oNone.m_oDesc, 0, 0, 0xDEADBEEFu},
    };
    for (const auto &ro : aCases)
    {
        for (i32x iCommand : {DLC_Cmd_GetTexturePixel, DLC_Cmd_GetImagePixel})
        {
            // The query is built anew for each command. If it were shared, a command that wrote
            // nothing would still show the colour left by the other one and pass.
            DLC_STexelQuery oQuery = {ro.m_poTexture, ro.m_iX, ro.m_iY, 0xDEADBEEFu};
            Execute(iCommand, &oQuery);
            EXPECT_EQ(oQuery.m_uiColour, ro.m_uiExpected) << std::hex << ro.m_poTexture->m_iIndex << ": " << std::dec << ro.m_iX << ", "
                                                          << ro.m_iY << " command " << iCommand;
        }
    }
    // Confirms that the 24-bit file really was stored at three bytes per pixel. Without this, its
    // unchanged colour above could just as well come from a failed load.
    EXPECT_EQ(m_spDevice->m_fn_poGetTextureData(o24.m_oDesc.m_iIndex)->GetPixelStride(), 3u);
}

TEST_F(GuiDeviceTest, TextureDataOfAMaterialIsTheChangeablePixelsOfStageZero)
{
    GuiTest_fn_vWriteArgbDds("pixels.dds", 4, 2, std::vector<ui32x>(8, 0xFF336699u));
    GuiTest_STexture oTexture("pixels.dds");
    Execute(DLC_Cmd_LoadTexture, &oTexture.m_oDesc);
    DLC_SMaterialStates oStates;
    EXPECT_EQ(m_spDevice->m_fn_poGetTextureData(&oStates), nullptr); // no texture pointer
    i32x iNoTexture = 77;
    // A stage holds a pointer to the handle, not the handle itself, so it follows a descriptor
    // whose index changes later. The integer must outlive the material states. The pointer can be
    // null, and the value it points to can name no texture; both cases must answer null.
    oStates.m_a4_oStages[0].m_piTexture = &iNoTexture;
    EXPECT_EQ(m_spDevice->m_fn_poGetTextureData(&oStates), nullptr); // a handle naming nothing
    oStates.m_a4_oStages[0].m_piTexture = &oTexture.m_oDesc.m_iIndex;
    NiSourceTexture *poSource = NiDynamicCast<NiSourceTexture>(m_spDevice->m_fn_poGetTexture(oTexture.m_oDesc.m_iIndex));
    ASSERT_NE(poSource, nullptr);
    // The flag is set to true first so that the later check means something: fetching the pixels
    // of a material must switch the texture to non-static, because the caller is about to change
    // them.
    poSource->SetStatic(true);
    NiPixelData *poPixels = m_spDevice->m_fn_poGetTextureData(&oStates);
    ASSERT_NE(poPixels, nullptr);
    EXPECT_EQ(poPixels->GetWidth(0), 4u);
    EXPECT_EQ(poPixels->GetHeight(0), 2u);
    EXPECT_FALSE(poSource->GetStatic());
    EXPECT_EQ(m_spDevice->m_fn_poGetTextureData(oTexture.m_oDesc.m_iIndex), poPixels);
    EXPECT_EQ(m_spDevice->m_fn_poGetTextureData(-1), nullptr);
}

TEST_F(GuiDeviceTest, CullBlendAndDepthStatesReachTheDevice)
{
    GuiTest_CLogCapture oLog;
    // Modes 1, 2 and 4 are the known ones. Values 3 and 0 are not, and they must turn culling off,
    // so geometry with a bad mode is still drawn from both sides.
    const struct
    {
        i32x m_iMode;
        ui32x m_uiCull;
    } aCull[] = {{1, D3DCULL_CW}, {2, D3DCULL_CCW}, {4, D3DCULL_NONE}, {3, D3DCULL_NONE}, {0, D3DCULL_NONE}};
    for (const auto &ro : aCull)
    {
        i32x iMode = ro.m_iMode;
        Execute(DLC_Cmd_SetCullMode, &iMode);
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_CULLMODE), ro.m_uiCull) << ro.m_iMode;
    }
    // Unlike an unknown cull mode, an unknown blend mode is reported. It falls back to the
    // ordinary alpha blend of mode 8, as the rows for 16 and 0 show.
    const struct
    {
        i32x m_iMode;
        ui32x m_uiSource, m_uiDestination;
        bool m_bReport;
    } aBlend[] = {
        {1, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false}, {2, D3DBLEND_ONE, D3DBLEND_ONE, false},
        {4, D3DBLEND_ONE, D3DBLEND_ZERO, false},       {8, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false},
        {16, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true}, {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    };
    for (const auto &ro : aBlend)
    {
        oLog.m_fn_vClear();
        // Execute takes a non-const pointer, hence the cast. The table itself is const, so this
        // holds only while the command reads the mode and does not write to it.
        Execute(DLC_Cmd_SetBlendMode, const_cast<i32x *>(&ro.m_iMode));
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_SRCBLEND), ro.m_uiSource) << ro.m_iMode;
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_DESTBLEND), ro.m_uiDestination) << ro.m_iMode;
        EXPECT_EQ(oLog.m_fn_bHas("Blend mode inconuu"), ro.m_bReport) << ro.m_iMode;
    }

    m_spDevice->m_fn_vBeginRender();
    // The rows form a sequence, and each starts from the states the row before left behind. Bit 1
    // of the apply word takes the mode and bit 2 the compare. In the third row just the mode
    // applies: depth test off and writes on are two changes, while the compare stays EQUAL from
    // the second row. Moving or inserting a row changes the expected counts after it.
    const struct
    {
        ui32x m_uiApply;
        i32x m_iMode, m_iCompare;
        ui32x m_uiZEnable, m_uiZWrite, m_uiZFunc;
        ui32x m_uiSets; // render-state changes sent to the device
    } aDepth[] = {
        {3, 1, 2, D3DZB_TRUE, 1, D3DCMP_LESSEQUAL, 0}, // as remembered: nothing sent
        {3, 2, 4, D3DZB_TRUE, 0, D3DCMP_EQUAL, 2},
        {1, 4, 8, D3DZB_FALSE, 1, D3DCMP_EQUAL, 2},   // compare not applied
        {2, 8, 8, D3DZB_FALSE, 1, D3DCMP_GREATEREQUAL, 1},
        {3, 8, 16, D3DZB_FALSE, 0, D3DCMP_GREATER, 2},
        {3, 8, 16, D3DZB_FALSE, 0, D3DCMP_GREATER, 0},
        {2, 8, 32, D3DZB_FALSE, 0, D3DCMP_ALWAYS, 1},
        {2, 8, 64, D3DZB_FALSE, 0, D3DCMP_NEVER, 1},
        {2, 8, 1, D3DZB_FALSE, 0, D3DCMP_LESS, 1},
        {2, 8, 3, D3DZB_FALSE, 0, D3DCMP_LESS, 0},  // another unknown compare, still less
        {0, 1, 2, D3DZB_FALSE, 0, D3DCMP_LESS, 0},  // nothing to apply
    };
    for (const auto &ro : aDepth)
    {
        SCOPED_TRACE(::testing::Message() << ro.m_uiApply << " " << ro.m_iMode << " " << ro.m_iCompare);
        DLC_SMaterialStates oStates;
        oStates.m_oDepth = {ro.m_uiApply, ro.m_iMode, ro.m_iCompare};
        oStates.m_iBlendMode = DLC_BLEND_OPAQUE;
        oStates.m_iCullMode = DLC_CULL_NONE;
        Execute(DLC_Cmd_SetMaterialStates, &oStates);
        // This pass sends each row twice and requires that the second sending changes no depth
        // state on the device. The numbers in m_uiSets are not used here; they are checked in the
        // second loop.
        ui32x uiSets = StateSets(D3DRS_ZENABLE) + StateSets(D3DRS_ZWRITEENABLE) + StateSets(D3DRS_ZFUNC);
        Execute(DLC_Cmd_SetMaterialStates, &oStates);
        EXPECT_EQ(StateSets(D3DRS_ZENABLE) + StateSets(D3DRS_ZWRITEENABLE) + StateSets(D3DRS_ZFUNC), uiSets) << "the same states again";
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_ZENABLE), ro.m_uiZEnable);
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_ZWRITEENABLE), ro.m_uiZWrite);
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_ZFUNC), ro.m_uiZFunc);
    }
    // The count of changes per step, from a fresh pass.
    m_spDevice->m_fn_vEndRender();
    m_spDevice->m_fn_vBeginRender();
    for (const auto &ro : aDepth)
    {
        DLC_SMaterialStates oStates;
        oStates.m_oDepth = {ro.m_uiApply, ro.m_iMode, ro.m_iCompare};
        oStates.m_iCullMode = DLC_CULL_NONE;
        ui32x uiSets = StateSets(D3DRS_ZENABLE) + StateSets(D3DRS_ZWRITEENABLE) + StateSets(D3DRS_ZFUNC);
        Execute(DLC_Cmd_SetMaterialStates, &oStates);
        EXPECT_EQ(StateSets(D3DRS_ZENABLE) + StateSets(D3DRS_ZWRITEENABLE) + StateSets(D3DRS_ZFUNC) - uiSets, ro.m_uiSets)
            << ro.m_uiApply << " " << ro.m_iMode << " " << ro.m_iCompare;
    }
    m_spDevice->m_fn_vEndRender();
}

TEST_F(GuiDeviceTest, MaterialStatesBindStageZeroAndItsOperations)
{
    GuiTest_fn_vWriteArgbDds("t.dds", 2, 2, std::vector<ui32x>(4, 0xFFFFFFFFu));
    GuiTest_STexture oTexture("t.dds");
    Execute(DLC_Cmd_LoadTexture, &oTexture.m_oDesc);
    GuiTest_CLogCapture oLog;
    m_spDevice->m_fn_vBeginRender();
    // The codes choose between the texture, the diffuse colour and their product. Here too the
    // order matters: 0x2000 and 0x2001 keep the current operation, and an unknown code is reported
    // and also keeps it, so those rows show MODULATE from the third row. The last row proves that
    // a known code still takes effect after the unknown ones.
    const struct
    {
        ui32x m_uiColour, m_uiAlpha;
        ui32x m_uiColourOp, m_uiAlphaOp;
        const char *m_pcReport;
    } aCases[] = {
        {0x11, 0x11, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, nullptr},
        {0x10, 0x12, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr},
        {0x80, 0x81, D3DTOP_MODULATE, D3DTOP_MODULATE, nullptr},
        {0x2000, 0x2001, D3DTOP_MODULATE, D3DTOP_MODULATE, nullptr}, // kept
        {0x40, 0x2000, D3DTOP_MODULATE, D3DTOP_MODULATE, "DirectXGraphic : Unknown D3DTSS_COLOROP stage state !"},
        {0x2000, 0x100, D3DTOP_MODULATE, D3DTOP_MODULATE, "DirectXGraphic : Unknown D3DTSS_AlphaOP stage state !"},
        {0x10, 0x10, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr},
    };
    for (const auto &ro : aCases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << ro.m_uiColour << " " << ro.m_uiAlpha);
        oLog.m_fn_vClear();
        DLC_SMaterialStates oStates;
        oStates.m_a4_oStages[0].m_uiColorOp = ro.m_uiColour;
        oStates.m_a4_oStages[0].m_uiAlphaOp = ro.m_uiAlpha;
        oStates.m_a4_oStages[0].m_piTexture = &oTexture.m_oDesc.m_iIndex;
        Execute(DLC_Cmd_SetMaterialStates, &oStates);
        EXPECT_EQ(Cache()->GetTextureStageState(0, D3DTSS_COLOROP), ro.m_uiColourOp);
        EXPECT_EQ(Cache()->GetTextureStageState(0, D3DTSS_ALPHAOP), ro.m_uiAlphaOp);
        EXPECT_EQ(Cache()->GetTextureStageState(0, D3DTSS_COLORARG1), ui32x(D3DTA_TEXTURE));
        EXPECT_EQ(Cache()->GetTextureStageState(0, D3DTSS_COLORARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_EQ(Cache()->GetTextureStageState(0, D3DTSS_ALPHAARG1), ui32x(D3DTA_TEXTURE));
        EXPECT_EQ(Cache()->GetTextureStageState(0, D3DTSS_ALPHAARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_NE(Cache()->GetTexture(0), nullptr);
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_SRCBLEND), ui32x(D3DBLEND_ONE)); // opaque by default
        EXPECT_EQ(Cache()->GetRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_CW));
        if (ro.m_pcReport)
        {
            EXPECT_TRUE(oLog.m_fn_bHas(ro.m_pcReport));
        }
        else
        {
            EXPECT_FALSE(oLog.m_fn_bHas("DirectXGraphic"));
        }
    }
    // No texture pointer, or a handle naming none: stage 0 keeps what it had.
    for (i32x iHandle : {-1, 99})
    {
        Cache()->SetTexture(0, nullptr);
        DLC_SMaterialStates oStates;
        i32x iNone = iHandle;
        oStates.m_a4_oStages[0].m_piTexture = iHandle == -1 ? nullptr : &iNone;
        Execute(DLC_Cmd_SetMaterialStates, &oStates);
        EXPECT_EQ(Cache()->GetTexture(0), nullptr);
    }
    m_spDevice->m_fn_vEndRender();
}

TEST_F(GuiDeviceTest, ProfilePictureDrawsIntoTheTextureBehindAScriptHandle)
{
    GuiTest_fn_vWriteArgbDds("profile.dds", 8, 4, std::vector<ui32x>(32, 0xFF0000FFu));
    GuiTest_STexture oTexture("profile.dds");
    Execute(DLC_Cmd_LoadTexture, &oTexture.m_oDesc);
    // Two handles are made for the same descriptor with different kinds. The second shows below
    // that a valid handle is not enough and that its kind is compared too.
    const ui32x uiHandle = Handle_fn_uiCreate(&oTexture.m_oDesc, Handle_eKind_MenuTexture);
    const ui32x uiWrongKind = Handle_fn_uiCreate(&oTexture.m_oDesc, Handle_eKind_MenuMap);
    // A flat stage at 260 (1300 metres drawn): half of the four rows filled.
    StageDataPtr spStage = new StageData();
    // Points and lengths are parallel: the entry at each index gives a position on the course and
    // its distance from the start. Equal heights at 0 and 1000 give a level profile, so each
    // column of the picture must look the same.
    spStage->m_vecProfilePoint = {NiPoint3(0.0f, 0.0f, 260.0f), NiPoint3(1000.0f, 0.0f, 260.0f)};
    spStage->m_vecProfileLength = {0.0f, 1000.0f};
    spStage->m_iNbLaps = 1;
    auto fnDraw = [&](const GameWorld_TColourConversion &_rfnConvert, GameWorld_STextureData *_poTexture) {
        return GameWorld_fn_iDrawProfile(spStage, _rfnConvert, _poTexture);
    };
    NiPixelData *poPixels = m_spDevice->m_fn_poGetTextureData(oTexture.m_oDesc.m_iIndex);
    ASSERT_NE(poPixels, nullptr);
    const ui32x uiRevision = poPixels->GetRevisionID();
    // The return value is the new revision of the pixels. A rise by exactly one means they were
    // marked as changed once per drawing, which the renderer needs to notice that its copy is out
    // of date.
    EXPECT_EQ(GameWorld_fn_iDrawIntoDeviceTexture(m_spDevice.get(), uiHandle, fnDraw), i32x(uiRevision + 1));
    EXPECT_EQ(poPixels->GetRevisionID(), uiRevision + 1);
    // The texture started as solid blue, so the zeros in the upper two rows show that the
    // background is overwritten and not kept. Row 2 has the colour of row 3 with alpha 0x8F, a
    // soft upper edge over the solid row at the bottom.
    const ui32x a4_uiRows[4] = {0x00000000u, 0x00000000u, 0x8F287319u, 0xFF287319u};
    for (i32x iY = 0; iY < 4; iY++)
        for (i32x iX = 0; iX < 8; iX++)
        {
            DLC_STexelQuery oQuery = {&oTexture.m_oDesc, iX, iY, 0};
            Execute(DLC_Cmd_GetTexturePixel, &oQuery);
            EXPECT_EQ(oQuery.m_uiColour, a4_uiRows[iY]) << iX << ", " << iY;
        }
    // Handles that name no texture of the menus draw nothing.
    i32x iCalls = 0;
    // This callback would return at least 1 and raise the count, so both the zero results and the
    // final count show that it was never entered.
    auto fnCount = [&](const GameWorld_TColourConversion &, GameWorld_STextureData *) { return ++iCalls; };
    EXPECT_EQ(GameWorld_fn_iDrawIntoDeviceTexture(m_spDevice.get(), uiWrongKind, fnCount), 0);
    EXPECT_EQ(GameWorld_fn_iDrawIntoDeviceTexture(m_spDevice.get(), 0, fnCount), 0);
    EXPECT_EQ(GameWorld_fn_iDrawIntoDeviceTexture(nullptr, uiHandle, fnCount), 0);
    Handle_fn_bRelease(uiHandle);
    Handle_fn_bRelease(uiWrongKind);
    // The same handle value drew successfully above. After its release it must be refused, even
    // though the descriptor and the texture behind it still exist.
    EXPECT_EQ(GameWorld_fn_iDrawIntoDeviceTexture(m_spDevice.get(), uiHandle, fnCount), 0);
    EXPECT_EQ(iCalls, 0);
}
