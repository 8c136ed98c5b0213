// Pixel formats: the two translations, names and depths, and the texture format chosen for a
// source image or from preferences alone, on tables built from the stand-in's profiles.
#include "TestDX9.h"
#include <vector>

namespace
{
typedef NiPixelLayout PL;

// One row ties a Direct3D format to the engine layout it should become, and the same row is used
// for the way back.
struct SDirectCase
{
    D3DFORMAT m_eFormat;
    ui32x m_uiCode;
    // In the order red, green, blue, alpha. Luminance formats use the third slot; bump formats put
    // U and V in the first two and luminance in the fourth, so L6V5U5 has 0x1F, 0x3E0 and 0xFC00.
    ui32x m_auiMasks[4];
    // Zero for the block-compressed formats, which have no whole pixel to measure.
    ui32x m_uiBits;
};

// Takes plain numbers so that the tables can list them. As the row labels below show, layout 1
// asks for 16 bits, 2 for 32, 3 for compression, 4 for a bump map and 6 for the default; alpha 1
// is binary and 2 is smooth. Mipmaps are switched off in every case.
NiTextureFormatPrefs fn_kPrefs(ui32x _uiLayout, ui32x _uiAlpha)
{
    NiTextureFormatPrefs k;
    k.m_ePixelLayout = _uiLayout;
    k.m_eMipMapped = NiTextureFormatPrefs::NO;
    k.m_eAlphaFmt = _uiAlpha;
    return k;
}
} // namespace

TEST_F(DX9Test, EveryDirectFormatComesBackThroughBothTranslations)
{
    const SDirectCase akCases[] = {
        {D3DFMT_R8G8B8, 0, {0xFF0000, 0xFF00, 0xFF, 0}, 24},
        {D3DFMT_A8R8G8B8, 1, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32},
        {D3DFMT_X8R8G8B8, 0, {0xFF0000, 0xFF00, 0xFF, 0}, 32},
        {D3DFMT_R5G6B5, 0, {0xF800, 0x07E0, 0x001F, 0}, 16},
        {D3DFMT_X1R5G5B5, 0, {0x7C00, 0x03E0, 0x001F, 0}, 16},
        {D3DFMT_A1R5G5B5, 1, {0x7C00, 0x03E0, 0x001F, 0x8000}, 16},
        {D3DFMT_A4R4G4B4, 1, {0x0F00, 0x00F0, 0x000F, 0xF000}, 16},
        {D3DFMT_R3G3B2, 0, {0xE0, 0x1C, 0x03, 0}, 8},
        {D3DFMT_A8, 1, {0, 0, 0, 0xFF}, 8},
        {D3DFMT_A8R3G3B2, 1, {0xE0, 0x1C, 0x03, 0xFF00}, 16},
        {D3DFMT_X4R4G4B4, 0, {0x0F00, 0x00F0, 0x000F, 0}, 16},
        {D3DFMT_A2B10G10R10, 1, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, 32},
        {D3DFMT_A8B8G8R8, 1, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 32},
        {D3DFMT_X8B8G8R8, 0, {0xFF, 0xFF00, 0xFF0000, 0}, 32},
        {D3DFMT_G16R16, 0, {0xFFFF0000, 0xFFFF, 0, 0}, 32},
        {D3DFMT_A2R10G10B10, 1, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 32},
        {D3DFMT_P8, 2, {0, 0, 0, 0}, 8},
        {D3DFMT_L8, 0, {0, 0, 0xFF, 0}, 8},
        {D3DFMT_A8L8, 1, {0, 0, 0xFF, 0xFF00}, 16},
        {D3DFMT_A4L4, 1, {0, 0, 0x0F, 0xF0}, 8},
        {D3DFMT_L16, 0, {0, 0, 0xFFFF, 0}, 16},
        {D3DFMT_V8U8, 8, {0xFF, 0xFF00, 0, 0}, 16},
        {D3DFMT_L6V5U5, 9, {0x1F, 0x3E0, 0, 0xFC00}, 16},
        {D3DFMT_X8L8V8U8, 9, {0xFF, 0xFF00, 0, 0xFF0000}, 32},
        {D3DFMT_DXT1, 4, {0, 0, 0, 0}, 0},
        {D3DFMT_DXT3, 5, {0, 0, 0, 0}, 0},
        {D3DFMT_DXT5, 6, {0, 0, 0, 0}, 0},
    };
    for (const SDirectCase &rkCase : akCases)
    {
        SCOPED_TRACE(NiDX9PixelFormat::GetFormatName(rkCase.m_eFormat));
        NiDX9PixelFormat kFormat(rkCase.m_eFormat);
        const NiPixelLayout &rkLayout = kFormat.GetPixelFormat();
        EXPECT_EQ(kFormat.GetD3DFormat(), rkCase.m_eFormat);
        // A format built from a bare Direct3D number has kind 0. Entries in a format table can
        // carry another kind, such as the 9 checked for DXT3 further down.
        EXPECT_EQ(kFormat.GetTextureFormatKind(), 0u);
        EXPECT_EQ(rkLayout.GetFormat(), rkCase.m_uiCode);
        EXPECT_EQ(rkLayout.GetBitsPerPixel(), rkCase.m_uiBits);
        for (ui32x uiChannel = 0; uiChannel < 4; uiChannel++)
            EXPECT_EQ(rkLayout.GetMask(uiChannel), rkCase.m_auiMasks[uiChannel]) << "channel " << uiChannel;
        // The way back needs code, masks and depth together: R8G8B8 and X8R8G8B8 share code and
        // masks and differ only in 24 against 32 bits, while R5G6B5 and X1R5G5B5 differ only in
        // their masks.
        EXPECT_EQ(NiDX9PixelFormat::DetermineD3DFormat(rkLayout), rkCase.m_eFormat);
    }
}

TEST_F(DX9Test, RendererSpecificFormatsCarryTheirNumberBothWays)
{
    // These have no engine counterpart, so the layout has to carry the Direct3D number itself.
    // Depth alone could not bring them back, as D32, D24S8 and D24X8 all have 32 bits. Even 1000,
    // which is no named format, survives the round trip.
    const std::pair<D3DFORMAT, ui32x> akCases[] = {
        {D3DFMT_A8P8, 16}, {D3DFMT_D16, 16}, {D3DFMT_D15S1, 16}, {D3DFMT_D16_LOCKABLE, 32}, {D3DFMT_D32, 32},
        {D3DFMT_D24S8, 32}, {D3DFMT_D24X8, 32}, {D3DFMT_D24X4S4, 32}, {D3DFMT_D32F_LOCKABLE, 32},
        {D3DFMT_D24FS8, 32}, {D3DFMT_A16B16G16R16, 64}, {D3DFMT_G32R32F, 64}, {D3DFMT_A32B32G32R32F, 128},
        {D3DFMT_CxV8U8, 16}, {D3DFMT_Q8W8V8U8, 32}, {D3DFORMAT(1000), 0},
    };
    for (auto [eFormat, uiBits] : akCases)
    {
        SCOPED_TRACE(ui32x(eFormat));
        NiDX9PixelFormat kFormat(eFormat);
        EXPECT_EQ(kFormat.GetPixelFormat().GetFormat(), ui32x(PL::FORMAT_RENDERERSPECIFIC));
        // The unnamed format 1000 gives 0 bits here, although GetBitsPerPixel reports -1 for it.
        EXPECT_EQ(kFormat.GetPixelFormat().GetBitsPerPixel(), uiBits);
        EXPECT_EQ(NiDX9PixelFormat::DetermineD3DFormat(kFormat.GetPixelFormat()), eFormat);
    }
}

TEST_F(DX9Test, EngineFormatsWithoutADirectFormatGiveNone)
{
    // Several rows are near misses: the third is R5G6B5 with red and blue swapped, the fifth is
    // A2B10G10R10 without its alpha mask, the sixth has the masks of A8L8 with 8 bits instead of
    // 16, and the last has those of X8L8V8U8 with 24 bits instead of 32. A close match must not be
    // accepted.
    const NiPixelLayout akCases[] = {
        PL(PL::FORMAT_RGBA, 24, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
        PL::PALA8,
        PL(PL::FORMAT_RGB, 16, 0x1F, 0x7E0, 0xF800, 0),
        PL(PL::FORMAT_RGB24NONINTERLEAVED, 24, 0, 0, 0, 0),
        PL(PL::FORMAT_RGB, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0),
        PL(PL::FORMAT_RGBA, 8, 0, 0, 0xFF, 0xFF00),
        PL(PL::FORMAT_BUMPLUMA, 24, 0xFF, 0xFF00, 0, 0xFF0000),
    };
    for (const NiPixelLayout &rkLayout : akCases)
        EXPECT_EQ(NiDX9PixelFormat::DetermineD3DFormat(rkLayout), D3DFMT_UNKNOWN)
            << "code " << rkLayout.GetFormat() << " bits " << rkLayout.GetBitsPerPixel();
    // The engine's own byte-order formats find their Direct3D twins.
    EXPECT_EQ(NiDX9PixelFormat::DetermineD3DFormat(PL::RGBA32), D3DFMT_A8B8G8R8);
    EXPECT_EQ(NiDX9PixelFormat::DetermineD3DFormat(PL::RGB24), D3DFMT_R8G8B8);
}

TEST_F(DX9Test, FormatNamesAndDepths)
{
    const struct
    {
        D3DFORMAT m_eFormat;
        const char *m_pcName;
        // -1 means that the number is not a known format. 0 is for D3DFMT_UNKNOWN itself and for
        // known formats without a depth of their own here, such as the compressed, packed YUV and
        // vertex-data ones.
        i32x m_iBits;
    } akCases[] = {
        {D3DFMT_UNKNOWN, "UNKNOWN", 0},
        {D3DFORMAT(1000), "UNKNOWN", -1},
        {D3DFORMAT(1), "UNKNOWN", -1},
        {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8", 32},
        {D3DFMT_R8G8B8, "D3DFMT_R8G8B8", 24},
        {D3DFMT_A4L4, "D3DFMT_A4L4", 8},
        {D3DFMT_D24S8, "D3DFMT_D24S8", 32},
        {D3DFMT_D15S1, "D3DFMT_D15S1", 16},
        {D3DFMT_VERTEXDATA, "D3DFMT_VERTEXDATA", 0},
        {D3DFMT_INDEX32, "D3DFMT_INDEX32", 32},
        {D3DFMT_A32B32G32R32F, "D3DFMT_A32B32G32R32F", 128},
        {D3DFMT_CxV8U8, "D3DFMT_CxV8U8", 16},
        {D3DFMT_DXT1, "D3DFMT_DXT1", 0},
        {D3DFMT_DXT4, "D3DFMT_DXT4", 0},
        {D3DFMT_MULTI2_ARGB8, "D3DFMT_MULTI2_ARGB8", 0},
        {D3DFMT_UYVY, "D3DFMT_UYVY", 0},
        {D3DFMT_G8R8_G8B8, "D3DFMT_G8R8_G8B8", 0},
    };
    for (const auto &rkCase : akCases)
    {
        EXPECT_STREQ(NiDX9PixelFormat::GetFormatName(rkCase.m_eFormat), rkCase.m_pcName) << ui32x(rkCase.m_eFormat);
        EXPECT_EQ(NiDX9PixelFormat::GetBitsPerPixel(rkCase.m_eFormat), rkCase.m_iBits) << rkCase.m_pcName;
    }
}

TEST_F(DX9Test, ClosestFormatForASourceImageOnEachProfile)
{
    // Copies of a full profile with single formats taken out, to force the fallbacks. The rows
    // below keep pointers to them, so they have to live as long as the table.
    const D3D9_SProfile kNo5551 = Test_fn_kWithout("sm3", {D3DFMT_A1R5G5B5});
    const D3D9_SProfile kNoL6 = Test_fn_kWithout("sm3", {D3DFMT_L6V5U5});
    const D3D9_SProfile kNo16Alpha = Test_fn_kWithout("sm3", {D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4});
    // Alpha outranks depth: a 16-bit request with binary alpha tries A1R5G5B5, then A4R4G4B4, then
    // goes up to A8R8G8B8 rather than drop the alpha. Bump maps have no such way out, so without
    // bump formats the result is none. Bump sources stay bump formats even when 32-bit colour is
    // asked for, and tiled or non-interleaved sources find nothing.
    const struct
    {
        const char *m_pcWhat;
        const D3D9_SProfile *m_pkProfile;
        NiPixelLayout m_kSource;
        ui32x m_uiLayout;
        ui32x m_uiAlpha;
        D3DFORMAT m_eExpected; // D3DFMT_UNKNOWN: none
    } akCases[] = {
        {"RGBA, 16 bits, binary alpha", &D3D9_fn_roPreset("sm3"), PL::RGBA32, 1, 1, D3DFMT_A1R5G5B5},
        {"... without A1R5G5B5", &kNo5551, PL::RGBA32, 1, 1, D3DFMT_A4R4G4B4},
        {"... without either 16-bit alpha format", &kNo16Alpha, PL::RGBA32, 1, 1, D3DFMT_A8R8G8B8},
        {"RGBA, 16 bits, smooth alpha", &D3D9_fn_roPreset("sm3"), PL::RGBA32, 1, 2, D3DFMT_A4R4G4B4},
        {"RGBA, 32 bits", &D3D9_fn_roPreset("sm3"), PL::RGBA32, 2, 1, D3DFMT_A8R8G8B8},
        {"DXT5 compressed", &D3D9_fn_roPreset("sm3"), PL::DXT5, 3, 3, D3DFMT_DXT5},
        {"DXT5 true colour", &D3D9_fn_roPreset("sm3"), PL::DXT5, 2, 3, D3DFMT_A8R8G8B8},
        {"DXT5 on a machine without it", &D3D9_fn_roPreset("ff2"), PL::DXT5, 3, 3, D3DFMT_A8R8G8B8},
        {"DXT1 default layout", &D3D9_fn_roPreset("sm3"), PL::DXT1, 6, 3, D3DFMT_DXT1},
        {"RGB compressed: the converter does not compress", &D3D9_fn_roPreset("sm3"), PL::RGB24, 3, 3, D3DFMT_X8R8G8B8},
        {"RGB 16 bits", &D3D9_fn_roPreset("sm3"), PL::RGB24, 1, 0, D3DFMT_R5G6B5},
        {"RGB default", &D3D9_fn_roPreset("sm3"), PL::RGB24, 6, 0, D3DFMT_X8R8G8B8},
        {"palettised 16 bits", &D3D9_fn_roPreset("ff2"), PL::PAL8, 1, 0, D3DFMT_R5G6B5},
        {"RGB as bump map", &D3D9_fn_roPreset("sm3"), PL::RGB24, 4, 3, D3DFMT_V8U8},
        {"RGBA as bump map", &D3D9_fn_roPreset("sm3"), PL::RGBA32, 4, 3, D3DFMT_X8L8V8U8},
        {"bump map without bump formats", &D3D9_fn_roPreset("ff2"), PL::RGB24, 4, 3, D3DFMT_UNKNOWN},
        {"bump source", &D3D9_fn_roPreset("sm3"), PL::BUMP16, 2, 3, D3DFMT_V8U8},
        {"bump-luminance source", &D3D9_fn_roPreset("sm3"), PL::BUMPLUMA32, 2, 3, D3DFMT_L6V5U5},
        {"bump-luminance source without L6V5U5", &kNoL6, PL::BUMPLUMA32, 2, 3, D3DFMT_X8L8V8U8},
        {"tiled source", &D3D9_fn_roPreset("sm3"), PL(PL::FORMAT_RGBA, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 1), 2, 1, D3DFMT_UNKNOWN},
        {"non-interleaved source", &D3D9_fn_roPreset("sm3"), PL(PL::FORMAT_RGB24NONINTERLEAVED, 24, 0, 0, 0, 0), 2, 0, D3DFMT_UNKNOWN},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // The profile has to be in place before the table is filled, because the table is built
        // from what the Direct3D object reports for the desktop format.
        UseProfile(*rkCase.m_pkProfile);
        TestFormatTable kTable;
        kTable.Fill(m_pkD3D, rkCase.m_pkProfile->m_oDesktop.Format);
        const NiDX9PixelFormat *pkFound =
            NiDX9PixelFormat::FindClosestPixelFormat(rkCase.m_kSource, fn_kPrefs(rkCase.m_uiLayout, rkCase.m_uiAlpha), kTable.m_apkTable);
        // A null result is mapped to D3DFMT_UNKNOWN, so that "none" can stand in the table like
        // any other expected format.
        EXPECT_EQ(pkFound ? pkFound->GetD3DFormat() : D3DFMT_UNKNOWN, rkCase.m_eExpected)
            << NiDX9PixelFormat::GetFormatName(pkFound ? pkFound->GetD3DFormat() : D3DFMT_UNKNOWN);
    }
}

TEST_F(DX9Test, ClosestFormatOnlyOffersWhatTheConverterAccepts)
{
    // The base converter converts only between identical formats.
    NiPictureConverter::SetPictureConverter(new NiPictureConverter);
    TestFormatTable kTable;
    kTable.Fill(m_pkD3D, D3DFMT_X8R8G8B8);
    // The same request yields V8U8 on the sm3 profile in the test above. Here the converter cannot
    // turn RGB into a bump format, so there is no candidate left.
    EXPECT_EQ(NiDX9PixelFormat::FindClosestPixelFormat(PL::RGB24, fn_kPrefs(4, 3), kTable.m_apkTable), nullptr);
    // DXT3 to DXT3 needs no conversion, so even this converter accepts it.
    const NiDX9PixelFormat *pkFound = NiDX9PixelFormat::FindClosestPixelFormat(PL::DXT3, fn_kPrefs(3, 3), kTable.m_apkTable);
    // Stops the test on null, because the next check dereferences the pointer.
    ASSERT_NE(pkFound, nullptr);
    EXPECT_EQ(pkFound->GetTextureFormatKind(), 9u);
}

TEST_F(DX9Test, TextureFormatFromPreferencesAlone)
{
    // Without a source image the alpha preference must settle the choice, so alpha 3 gives none in
    // every row, and layouts 4 and 5 give none as well. For 16 bits, alpha 0, 1 and 2 lead to
    // R5G6B5, A1R5G5B5 and A4R4G4B4. Compression uses DXT1 for no alpha or binary alpha and DXT3
    // for smooth alpha. The ff2 profile falls back to A4R4G4B4 for smooth alpha, yet still gets
    // DXT1 without alpha.
    const struct
    {
        const char *m_pcProfile;
        ui32x m_uiLayout;
        ui32x m_uiAlpha;
        D3DFORMAT m_eExpected;
    } akCases[] = {
        {"sm3", 1, 3, D3DFMT_UNKNOWN},
        {"sm3", 2, 3, D3DFMT_UNKNOWN},
        {"sm3", 6, 3, D3DFMT_UNKNOWN},
        {"sm3", 4, 0, D3DFMT_UNKNOWN},
        {"sm3", 5, 0, D3DFMT_UNKNOWN},
        {"sm3", 1, 0, D3DFMT_R5G6B5},
        {"sm3", 1, 1, D3DFMT_A1R5G5B5},
        {"sm3", 1, 2, D3DFMT_A4R4G4B4},
        {"sm3", 2, 0, D3DFMT_X8R8G8B8},
        {"sm3", 6, 1, D3DFMT_A8R8G8B8},
        {"sm3", 2, 2, D3DFMT_A8R8G8B8},
        {"sm3", 0, 0, D3DFMT_DXT1},
        {"sm3", 0, 3, D3DFMT_UNKNOWN},
        {"sm3", 3, 1, D3DFMT_DXT1},
        {"sm3", 3, 2, D3DFMT_DXT3},
        {"sm3", 3, 3, D3DFMT_UNKNOWN},
        {"ff2", 3, 2, D3DFMT_A4R4G4B4},
        {"ff2", 0, 2, D3DFMT_A4R4G4B4},
        {"ff2", 3, 0, D3DFMT_DXT1},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(std::string(rkCase.m_pcProfile) + " layout " + std::to_string(rkCase.m_uiLayout) + " alpha " +
                     std::to_string(rkCase.m_uiAlpha));
        UseProfile(D3D9_fn_roPreset(rkCase.m_pcProfile));
        // A new table for each row, since the profile can change from one row to the next and old
        // entries would describe the wrong machine.
        TestFormatTable kTable;
        kTable.Fill(m_pkD3D, D3D9_fn_roPreset(rkCase.m_pcProfile).m_oDesktop.Format);
        const NiDX9PixelFormat *pkFound =
            NiDX9PixelFormat::FindTextureFormat(fn_kPrefs(rkCase.m_uiLayout, rkCase.m_uiAlpha), kTable.m_apkTable);
        EXPECT_EQ(pkFound ? pkFound->GetD3DFormat() : D3DFMT_UNKNOWN, rkCase.m_eExpected);
    }
}
