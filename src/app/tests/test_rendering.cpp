// The rendering start-up's hardware tables: adapters, the resolutions the option menus offer
// and the multisample types, rebuilt from what the Direct3D object reports.
#include "app/tests/GameObjectFixture.h"
#include "platform/d3d9/D3D9.h"

namespace
{
// A machine of two adapters with their modes per format and multisample types.
class CTwoAdapters : public IDirect3D9
{
public:
    struct SAdapter
    {
        // Not owned: the text must outlive the table, which the string literals of the test do.
        const char *m_szDescription;
        std::vector<D3DDISPLAYMODE> m_oModes;
        ui32x m_uiSampleMask; // bit n: type n accepted
    };
    // The position here is the Direct3D adapter number, counted from 0. The methods index it
    // directly, so a caller must stay below GetAdapterCount.
    std::vector<SAdapter> m_oAdapters;

    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    // No counting is done and Release deletes nothing, because the test keeps the object on its
    // stack.
    ui32x AddRef() override { return 1; }
    ui32x Release() override { return 1; }
    UINT GetAdapterCount() override { return UINT(m_oAdapters.size()); }
    HRESULT GetAdapterIdentifier(UINT _uiAdapter, DWORD, D3DADAPTER_IDENTIFIER9 *_poIdentifier) override
    {
        *_poIdentifier = {};
        // The structure was zeroed first, so the description is the one field with content; a text
        // too long for it is cut and still terminated.
        std::snprintf(_poIdentifier->Description, sizeof(_poIdentifier->Description), "%s", m_oAdapters[_uiAdapter].m_szDescription);
        return D3D_OK;
    }
    // Keeps the declared order. The mode count and the enumeration both go through this filter, so
    // their indices agree: the first card has 3 modes in R5G6B5 and 5 in X8R8G8B8, each numbered
    // from 0.
    std::vector<D3DDISPLAYMODE> m_fn_oModes(UINT _uiAdapter, D3DFORMAT _eFormat)
    {
        std::vector<D3DDISPLAYMODE> oModes;
        for (const D3DDISPLAYMODE &roMode : m_oAdapters[_uiAdapter].m_oModes)
            if (roMode.Format == _eFormat)
                oModes.push_back(roMode);
        return oModes;
    }
    UINT GetAdapterModeCount(UINT _uiAdapter, D3DFORMAT _eFormat) override { return UINT(m_fn_oModes(_uiAdapter, _eFormat).size()); }
    // A mode number at or past the count for that format throws from at() instead of returning an
    // error code.
    HRESULT EnumAdapterModes(UINT _uiAdapter, D3DFORMAT _eFormat, UINT _uiMode, D3DDISPLAYMODE *_poMode) override
    {
        *_poMode = m_fn_oModes(_uiAdapter, _eFormat).at(_uiMode);
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE *) override { return D3DERR_INVALIDCALL; }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3DERR_INVALIDCALL; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override { return D3DERR_INVALIDCALL; }
    HRESULT CheckDeviceMultiSampleType(UINT _uiAdapter, D3DDEVTYPE _eType, D3DFORMAT _eFormat, BOOL _bWindowed, D3DMULTISAMPLE_TYPE _eSamples,
                                       DWORD *) override
    {
        // Samples are granted only for a full-screen hardware device in X8R8G8B8; asking any other
        // way would leave the multisample table without its expected rows.
        if (_eType != D3DDEVTYPE_HAL || _eFormat != D3DFMT_X8R8G8B8 || _bWindowed)
            return D3DERR_INVALIDCALL;
        // The first card's mask is 0x0015: shifted by 2 it gives 5, whose low bit is set, so type
        // 2 is accepted; shifted by 1 it gives 10, so type 1 is not available.
        return (m_oAdapters[_uiAdapter].m_uiSampleMask >> ui32x(_eSamples)) & 1 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3DERR_INVALIDCALL; }
    HRESULT CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9 *) override { return D3DERR_INVALIDCALL; }
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS *, IDirect3DDevice9 **) override { return D3DERR_INVALIDCALL; }
};

// The refresh rate is 60 throughout, so modes differ by size and format alone.
D3DDISPLAYMODE fn_oMode(UINT _uiWidth, UINT _uiHeight, D3DFORMAT _eFormat) { return D3DDISPLAYMODE{_uiWidth, _uiHeight, 60, _eFormat}; }

struct SRow
{
    // The adapter is the key of its row in the adapter table, counted from 1, and the depth is in
    // bits: 32 for X8R8G8B8, 16 for R5G6B5.
    i32x m_iAdapter, m_iWidth, m_iHeight, m_iDepth;
    bool operator==(const SRow &) const = default;
};
} // namespace

using HardwareTables = App_CGameObjectTest;

TEST_F(HardwareTables, ResolutionsAndMultisamplesOfTwoAdapters)
{
    CTwoAdapters oMachine;
    oMachine.m_oAdapters = {
        {"First card",
         {fn_oMode(1280, 1024, D3DFMT_R5G6B5), fn_oMode(800, 600, D3DFMT_R5G6B5), fn_oMode(1024, 768, D3DFMT_R5G6B5), fn_oMode(640, 480, D3DFMT_X8R8G8B8),
          fn_oMode(800, 600, D3DFMT_X8R8G8B8), fn_oMode(1152, 864, D3DFMT_X8R8G8B8), fn_oMode(1280, 1024, D3DFMT_X8R8G8B8),
          fn_oMode(1600, 1200, D3DFMT_X8R8G8B8)},
         0x0001 | 0x0004 | 0x0010},
        {"Second card", {fn_oMode(1024, 768, D3DFMT_X8R8G8B8), fn_oMode(1280, 960, D3DFMT_X8R8G8B8)}, 0x0001 | 0x10000},
    };
    // What an earlier start recorded goes.
    DBS_CAccessor oAdapter(g_poLocalDatabase, 0x1701);
    // If this row survived the recording, the adapter count checked below would be more than 2.
    oAdapter.AddRow(EROW_Index, 9);
    CVelkrast::s_fn_vRecordHardware(g_poLocalDatabase, &oMachine);

    ASSERT_EQ(oAdapter.GetNumRows(), 2);
    EXPECT_STREQ(oAdapter.szGet(EROW_Key, 1), "First card");
    EXPECT_STREQ(oAdapter.szGet(EROW_Key, 2), "Second card");
    // These are parallel columns: the same row index in all four describes one resolution.
    DBS_CAccessor oOf(g_poLocalDatabase, 0x3201), oWidth(g_poLocalDatabase, 0x3202), oHeight(g_poLocalDatabase, 0x3203), oDepth(g_poLocalDatabase, 0x3204);
    std::vector<SRow> oRows;
    for (i32x i = 0; i < oOf.GetNumRows(); i++)
        oRows.push_back({oOf.iGet(EROW_Index, i), oWidth.iGet(EROW_Index, i), oHeight.iGet(EROW_Index, i), oDepth.iGet(EROW_Index, i)});
    // 1280 x 1024 at 16 bits and 1024 x 768 at 16 bits are not offered, 800 x 600 at 16 is;
    // 640 x 480 and 1152 x 864 never are.
    const std::vector<SRow> oExpected = {{1, 800, 600, 32}, {1, 1280, 1024, 32}, {1, 1600, 1200, 32}, {1, 800, 600, 16},
                                         {2, 1024, 768, 32}, {2, 1280, 960, 32}};
    // Order counts too: each adapter's 32-bit rows come before its 16-bit ones, although the first
    // card lists its 16-bit modes first.
    EXPECT_EQ(oRows, oExpected);
    DBS_CAccessor oSampleOf(g_poLocalDatabase, 0xD801), oType(g_poLocalDatabase, 0xD802);
    std::vector<std::pair<i32x, i32x>> oSamples;
    for (i32x i = 0; i < oSampleOf.GetNumRows(); i++)
        oSamples.push_back({oSampleOf.iGet(EROW_Index, i), oType.iGet(EROW_Index, i)});
    // The pairs are adapter key and type, one for each set mask bit: 0, 2 and 4 for the first
    // card, 0 and 16 for the second.
    EXPECT_EQ(oSamples, (std::vector<std::pair<i32x, i32x>>{{1, 0}, {1, 2}, {1, 4}, {2, 0}, {2, 16}}));

    // A second start rebuilds the tables instead of adding to them.
    CVelkrast::s_fn_vRecordHardware(g_poLocalDatabase, &oMachine);
    // Adding instead of rebuilding would double the counts to 4, 12 and 10.
    EXPECT_EQ(oAdapter.GetNumRows(), 2);
    EXPECT_EQ(oOf.GetNumRows(), 6);
    EXPECT_EQ(oSampleOf.GetNumRows(), 5);
}
