// Shared by the engine draw device's tests: a renderer on the headless stand-in, the device on
// it, a temporary working folder the tests write their pictures into, the log and assertion
// text captured, and small writers of the image files the device loads.
#pragma once
#include "app/NiGuiDevice.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "data/Pic_Tga.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "platform/Plat_Debug.h"
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The reference pictures' folder: the build runs tests in its own tree, so look upwards from
// the starting folder for the source tree.
inline std::string GuiTest_fn_oPictureDir(const std::filesystem::path &_roStart)
{
    std::filesystem::path oDir = _roStart;
    for (ui32x ui = 0; ui < 8; ui++)
    {
        std::filesystem::path oCandidate = oDir / "src/app/tests/pictures";
        if (std::filesystem::is_directory(oCandidate))
            return oCandidate.string();
        if (!oDir.has_parent_path() || oDir.parent_path() == oDir)
            break;
        oDir = oDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}

inline void GuiTest_fn_vWriteBytes(const std::string &_roPath, const std::vector<ui8x> &_roBytes)
{
    FILE *pfFile = std::fopen(_roPath.c_str(), "wb");
    ASSERT_NE(pfFile, nullptr) << _roPath;
    std::fwrite(_roBytes.data(), 1, _roBytes.size(), pfFile);
    std::fclose(pfFile);
}

inline void GuiTest_fn_vPut32(std::vector<ui8x> &_roBytes, ui32x _ui)
{
    for (i32x i = 0; i < 4; i++)
        _roBytes.push_back(ui8x(_ui >> (8 * i)));
}

// An uncompressed DDS file with the given masks, 16 or 32 bits per pixel, rows top first.
inline void GuiTest_fn_vWriteDds(const std::string &_roPath, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiBits, const ui32x (&_a4_uiMasks)[4],
                                 const std::vector<ui32x> &_roPixels)
{
    std::vector<ui8x> o = {'D', 'D', 'S', ' '};
    GuiTest_fn_vPut32(o, 124);
    GuiTest_fn_vPut32(o, 0x100F); // caps, height, width, pitch, pixel format
    GuiTest_fn_vPut32(o, _uiHeight);
    GuiTest_fn_vPut32(o, _uiWidth);
    GuiTest_fn_vPut32(o, _uiWidth * _uiBits / 8);
    for (i32x i = 0; i < 13; i++)
        GuiTest_fn_vPut32(o, 0); // depth, mip count, 11 reserved
    GuiTest_fn_vPut32(o, 32);
    GuiTest_fn_vPut32(o, _a4_uiMasks[3] ? 0x41 : 0x40); // RGB, alpha pixels
    GuiTest_fn_vPut32(o, 0);
    GuiTest_fn_vPut32(o, _uiBits);
    for (ui32x uiMask : _a4_uiMasks)
        GuiTest_fn_vPut32(o, uiMask);
    GuiTest_fn_vPut32(o, 0x1000);
    for (i32x i = 0; i < 4; i++)
        GuiTest_fn_vPut32(o, 0);
    for (ui32x uiPixel : _roPixels)
        for (ui32x u = 0; u < _uiBits / 8; u++)
            o.push_back(ui8x(uiPixel >> (8 * u)));
    GuiTest_fn_vWriteBytes(_roPath, o);
}

inline void GuiTest_fn_vWriteArgbDds(const std::string &_roPath, ui32x _uiWidth, ui32x _uiHeight, const std::vector<ui32x> &_roPixels)
{
    GuiTest_fn_vWriteDds(_roPath, _uiWidth, _uiHeight, 32, {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}, _roPixels);
}

// A 32-bit TGA through the foundation's writer, rows top first.
inline void GuiTest_fn_vWriteTga(const std::string &_roPath, ui32x _uiWidth, ui32x _uiHeight, std::vector<ui32x> _oPixels)
{
    Pic_CTga oTga;
    oTga.m_fn_vSaveFlipped(_roPath.c_str(), 0, _oPixels.data(), i32x(_uiWidth), i32x(_uiHeight), 0);
}

// A 24-bit TGA, top row first, for pixels of three bytes.
inline void GuiTest_fn_vWriteTga24(const std::string &_roPath, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiColour)
{
    std::vector<ui8x> o = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    o.push_back(ui8x(_uiWidth)), o.push_back(ui8x(_uiWidth >> 8));
    o.push_back(ui8x(_uiHeight)), o.push_back(ui8x(_uiHeight >> 8));
    o.push_back(24), o.push_back(0x20);
    for (ui32x u = 0; u < _uiWidth * _uiHeight; u++)
        o.push_back(ui8x(_uiColour)), o.push_back(ui8x(_uiColour >> 8)), o.push_back(ui8x(_uiColour >> 16));
    GuiTest_fn_vWriteBytes(_roPath, o);
}

// Everything the log and the assertions write while the capture lives.
class GuiTest_CLogCapture
{
public:
    GuiTest_CLogCapture()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("log").c_str(), 0, 1);
        fn_vAssertResetSites();
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText ? _szText : ""; });
    }
    ~GuiTest_CLogCapture()
    {
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    bool m_fn_bHas(const std::string &_roText) const { return m_oText.find(_roText) != std::string::npos; }
    void m_fn_vClear() { m_oText.clear(); }
    const std::string &m_fn_roText() const { return m_oText; }

private:
    Test_CTempFolder m_oFolder;
    std::string m_oText;
};

class GuiDeviceTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        m_oOldDirectory = std::filesystem::current_path();
        std::filesystem::current_path(m_oFolder.m_fn_roGet());
        UseProfile(D3D9_fn_roPreset(m_pcProfile));
        NiDX9Renderer::CreateParams kParams = Params(m_uiWidth, m_uiHeight);
        // Multisample choice 1 makes the back buffer lockable, as screenshots need.
        kParams.m_uiMultiSample = m_bLockable ? 1 : 0;
        ASSERT_NE(Create(kParams), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_spDevice = std::make_unique<NiGuiDevice>();
        m_spDevice->m_fn_vSetRenderer(m_spRenderer);
    }
    void TearDown() override
    {
        if (IsSkipped())
        {
            RendererTest::TearDown();
            return;
        }
        m_spDevice.reset();
        std::filesystem::current_path(m_oOldDirectory);
        RendererTest::TearDown();
    }
    NiDX9RenderState *Cache() const { return m_spRenderer->GetRenderState(); }
    static ui32x StateSets(D3DRENDERSTATETYPE _eState) { return D3D9_fn_roHooks().m_aRenderStateSets[_eState]; }
    D3D9_SImage ReadBack()
    {
        IDirect3DSurface9 *pkBack = nullptr;
        D3D9_SImage kImage;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        if (pkBack)
        {
            EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
            pkBack->Release();
        }
        return kImage;
    }
    void Execute(i32x _iType, void *_pData) { m_spDevice->m_fn_vExecuteCommand(_iType, _pData, nullptr); }

    const char *m_pcProfile = "sm3";
    ui32x m_uiWidth = 64, m_uiHeight = 48;
    bool m_bLockable = false;
    Test_CTempFolder m_oFolder;
    std::filesystem::path m_oOldDirectory;
    std::unique_ptr<NiGuiDevice> m_spDevice;
};

// A texture descriptor whose name slot points at its own copy of the name.
struct GuiTest_STexture
{
    explicit GuiTest_STexture(const char *_szName) : m_oName(_szName)
    {
        m_szName = m_oName.c_str();
        m_oDesc.m_p_szName = &m_szName;
    }
    GuiTest_STexture(const GuiTest_STexture &) = delete;
    GuiTest_STexture &operator=(const GuiTest_STexture &) = delete;
    std::string m_oName;
    const char *m_szName;
    DLC_STextureDesc m_oDesc;
};
