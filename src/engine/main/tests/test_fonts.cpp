// Fonts: NFF files the tests write (good ones and every refused form), the GDI build checked
// against the extents the GDI stand-in reports, text measuring, font-string buffers and the
// screen rectangles a screen font string fills and draws.
#include "RecordingRenderer.h"
#include "engine/main/NiFont.h"
#include "engine/main/NiMemStream.h"
#include "engine/system/NiSystem.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// An NFF file's fields; Bytes() lays them out as the reader expects.
struct NffSpec
{
    // The defaults describe a file that loads. Each test changes just the fields it is about, so a
    // refusal can be put down to that change.
    ui32x m_uiMagic = NiFont::NFF_MAGIC;
    ui32x m_uiVersion = 1;
    ui32x m_uiHeight = 12;
    ui32x m_uiCharHeight = 12;
    ui32x m_uiFlags = 0x1000;
    // Codes start at 32, so 96 glyphs cover 32 to 127.
    i32x m_iGlyphCount = 96;
    // Kept apart from the count in the header, so that a file can promise more glyphs than it
    // holds.
    i32x m_iCodesWritten = -1; // -1: the glyph count
    ui32x m_uiTexWidth = 64;
    ui32x m_uiTexHeight = 64;
    f32x m_fScale = 1.0f;
    // Every glyph 8 x 10 pixels on a grid of 8 per row; glyph 'W' is 12 wide.
    ui32x m_auiReserved[4] = {1, 2, 3, 4};
    // The pixel block states its own size, independently of the texture's. By default it is 64 x
    // 64 x 32 / 8 = 16384 bytes, which fills the texture exactly.
    ui32x m_uiBlockWidth = 64, m_uiBlockHeight = 64, m_uiBlockBits = 32;
    i64x m_lBlockBytesWritten = -1; // -1: what the block says

    // The order of the writes is the file format: the reader takes the fields by position, so
    // moving one shifts everything after it.
    std::vector<ui8x> Bytes() const
    {
        std::vector<ui8x> k;
        auto fnU32 = [&](ui32x _ui) {
            // Lowest byte first: 0x0A0B0C0D is written as 0D, 0C, 0B, 0A, whatever the byte order
            // of the machine.
            for (i32x i = 0; i < 4; i++)
                k.push_back(ui8x(_ui >> (8 * i)));
        };
        auto fnF32 = [&](f32x _f) {
            ui32x ui;
            std::memcpy(&ui, &_f, 4);
            fnU32(ui);
        };
        fnU32(m_uiMagic);
        fnU32(m_uiVersion);
        // Version 0 has 128 extra bytes here, which the reader must skip. The filler is not zero,
        // so reading it as fields would give wrong heights.
        if (m_uiVersion == 0)
            k.insert(k.end(), 128, 0xAB);
        fnU32(m_uiHeight);
        fnU32(m_uiCharHeight);
        fnU32(m_uiFlags);
        fnU32(ui32x(m_iGlyphCount));
        // Used for both the codes and the rectangles, so a glyph that is left out is missing from
        // both lists.
        i32x iCodes = m_iCodesWritten < 0 ? m_iGlyphCount : m_iCodesWritten;
        for (i32x i = 0; i < iCodes; i++)
            k.push_back(ui8x(32 + i));
        fnU32(m_uiTexWidth);
        fnU32(m_uiTexHeight);
        fnF32(m_fScale);
        for (i32x i = 0; i < iCodes; i++)
        {
            f32x fW = (32 + i == 'W') ? 12.0f : 8.0f;
            // Rectangles are fractions of the 64-pixel texture. 'A' has i = 33, which is column 1
            // and row 4, so it starts at 8/64 and 40/64. 'W' has i = 55 and runs from pixel 56 to
            // 68, past the right edge; the reader accepts that.
            f32x fLeft = f32x((i % 8) * 8) / 64.0f, fTop = f32x((i / 8) * 10) / 64.0f;
            fnF32(fLeft);
            fnF32(fTop);
            fnF32(fLeft + fW / 64.0f);
            fnF32(fTop + 10.0f / 64.0f);
        }
        for (ui32x ui : m_auiReserved)
            fnU32(ui);
        fnU32(m_uiBlockWidth);
        fnU32(m_uiBlockHeight);
        fnU32(m_uiBlockBits);
        // Multiplied in 64 bits, so that large sides do not wrap at 32. The case with the largest
        // sides gives its byte count itself and does not use this product.
        i64x lBytes = m_lBlockBytesWritten >= 0 ? m_lBlockBytesWritten : i64x(ui64x(m_uiBlockWidth) * m_uiBlockHeight * m_uiBlockBits / 8);
        // Each byte depends on its position, so a shifted or shortened copy shows: byte 1 is 7,
        // and byte 16383 is 249, the low byte of 16383 x 7.
        for (i64x l = 0; l < lBytes; l++)
            k.push_back(ui8x(l * 7));
        return k;
    }
};

// The process id in the name keeps test processes that run side by side from overwriting each
// other's files.
std::string WriteFile(const std::string &_kName, const std::vector<ui8x> &_kBytes)
{
    std::string kPath = ::testing::TempDir() + "zv_fonts_" + std::to_string(::getpid()) + "_" + _kName;
    FILE *pkFile = std::fopen(kPath.c_str(), "wb");
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_NE(pkFile, nullptr);
    if (pkFile)
    {
        std::fwrite(_kBytes.data(), 1, _kBytes.size(), pkFile);
        std::fclose(pkFile);
    }
    return kPath;
}

NiFontPtr LoadFont(const NffSpec &_rkSpec, const char *_pcName = "font.nff")
{
    std::string kPath = WriteFile(_pcName, _rkSpec.Bytes());
    NiFontPtr spFont = NiFont::Create(nullptr, kPath.c_str());
    // Removed as soon as the font is created, so a font must have read all it needs by then. A
    // refused file gives a null pointer, which the tests check for.
    std::remove(kPath.c_str());
    return spFont;
}

LOGFONTA Description(LONG _lHeight, LONG _lWeight = FW_NORMAL, bool _bUnderline = false, bool _bStrikeOut = false)
{
    // Starts from all zeros, so the fields not set below have a fixed value. A negative height
    // asks GDI for the height of the characters rather than of the whole cell.
    LOGFONTA k = {};
    k.lfHeight = _lHeight;
    k.lfWeight = _lWeight;
    k.lfUnderline = _bUnderline;
    k.lfStrikeOut = _bStrikeOut;
    k.lfQuality = ANTIALIASED_QUALITY;
    std::strcpy(k.lfFaceName, "DejaVu Sans");
    return k;
}

} // namespace

TEST(NiFontFile, ReadsEveryField)
{
    // Both versions must give the same font; the only difference between the files is the extra
    // block in version 0.
    for (ui32x uiVersion : {0u, 1u})
    {
        NffSpec kSpec;
        kSpec.m_uiVersion = uiVersion;
        // Different from the height of 12, so that reading the two fields in the wrong order would
        // be noticed.
        kSpec.m_uiCharHeight = 14;
        NiFontPtr spFont = LoadFont(kSpec);
        ASSERT_TRUE(spFont) << uiVersion;
        EXPECT_EQ(spFont->GetHeight(), 12u);
        EXPECT_EQ(spFont->GetCharHeight(), 14u);
        EXPECT_EQ(spFont->GetFlags(), 0x1000u);
        EXPECT_EQ(spFont->GetGlyphCount(), 96);
        EXPECT_EQ(spFont->GetGlyphCodes()[33], 'A');
        EXPECT_EQ(spFont->GetTextureWidth(), 64u);
        EXPECT_EQ(spFont->GetTextureHeight(), 64u);
        EXPECT_EQ(spFont->GetReserved()[3], 4u);
        EXPECT_EQ(spFont->GetLastError(), 0u);
        // The difference between right and left is the glyph's width, and 'W' is the one glyph
        // that is 12 wide instead of 8.
        EXPECT_FLOAT_EQ(spFont->GetGlyphRect('W' - 32)[2] - spFont->GetGlyphRect('W' - 32)[0], 12.0f / 64.0f);
        // The pixel block became the texture's image, byte for byte.
        ASSERT_TRUE(spFont->GetTexture());
        NiPixelData *pkPixels = spFont->GetTexture()->GetPixelData();
        ASSERT_TRUE(pkPixels);
        EXPECT_EQ(pkPixels->GetWidth(), 64u);
        EXPECT_EQ(pkPixels->GetPixels(0)[1], 7);
        // The last byte of the block, which shows that the copy ran to its end and not just
        // through the first row.
        EXPECT_EQ(pkPixels->GetPixels(0)[64 * 64 * 4 - 1], ui8x((64 * 64 * 4 - 1) * 7));

        NiViewerStringsArray kStrings;
        spFont->GetViewerStrings(&kStrings);
        ASSERT_EQ(kStrings.GetSize(), 8u);
        EXPECT_STREQ(kStrings.GetAt(0), "--- NiFont ---");
        EXPECT_STREQ(kStrings.GetAt(2), "m_uiCharHeight = 14");
        EXPECT_STREQ(kStrings.GetAt(6), "m_iGlyphCount = 96");
        EXPECT_STREQ(kStrings.GetAt(7), "m_fTextureScale = 1");
        NiDeleteViewerStrings(&kStrings);
    }
}

// Each case spoils one aspect of a good file and tries it twice, through a path and through a
// memory stream. Both ways must return null.
TEST(NiFontFile, RefusesBrokenFiles)
{
    struct Case
    {
        const char *m_pcName;
        // A plain function pointer is enough, as the edits capture nothing and only change the
        // spec they are given.
        void (*m_pfnEdit)(NffSpec &);
    };
    // Several cases aim at size sums that wrap in 32 bits. A texture of 0x10000 x 0x10000 has 2^32
    // pixels, which wraps to 0, and 0x0FFFFFFF glyphs at 17 bytes each pass 2^32 as well. A block
    // 65 wide needs 16640 bytes where the pixel data has 16384.
    const Case akCases[] = {
        {"bad magic", [](NffSpec &k) { k.m_uiMagic = 0x0046464F; }},
        {"version 2", [](NffSpec &k) { k.m_uiVersion = 2; }},
        {"glyph count 0", [](NffSpec &k) { k.m_iGlyphCount = 0; }},
        {"glyph count negative", [](NffSpec &k) { k.m_iGlyphCount = -5; k.m_iCodesWritten = 4; }},
        {"glyph count beyond the bytes", [](NffSpec &k) { k.m_iGlyphCount = 0x0FFFFFFF; k.m_iCodesWritten = 10; }},
        {"glyph count a little beyond", [](NffSpec &k) { k.m_iGlyphCount = 96; k.m_iCodesWritten = 95; k.m_uiBlockWidth = 0; }},
        {"pixel block beyond the pixel data", [](NffSpec &k) { k.m_uiBlockWidth = 65; }},
        {"pixel block of huge sides", [](NffSpec &k) { k.m_uiBlockWidth = 0xFFFFFFFF; k.m_uiBlockHeight = 0xFFFFFFFF; k.m_lBlockBytesWritten = 16; }},
        {"pixel block cut short", [](NffSpec &k) { k.m_lBlockBytesWritten = 100; }},
        {"texture width 0", [](NffSpec &k) { k.m_uiTexWidth = 0; k.m_uiBlockWidth = 0; }},
        {"texture beyond the pixel cap", [](NffSpec &k) { k.m_uiTexWidth = 0x10000; k.m_uiTexHeight = 0x10000; }},
        {"version 0 without its block", [](NffSpec &k) { k.m_uiVersion = 0; k.m_iGlyphCount = 1; k.m_iCodesWritten = 0; }},
    };
    for (const Case &rk : akCases)
    {
        NffSpec kSpec;
        rk.m_pfnEdit(kSpec);
        std::vector<ui8x> kBytes = kSpec.Bytes();
        // Cuts the stream's copy to the magic, the version and 60 of the 128 extra bytes. LoadFont
        // writes its own full set of bytes, where the glyph count of 1 has no glyph behind it.
        if (std::string(rk.m_pcName) == "version 0 without its block")
            kBytes.resize(8 + 60);
        EXPECT_FALSE(LoadFont(kSpec)) << rk.m_pcName;
        NiMemStream kStream(kBytes.data(), ui32x(kBytes.size()));
        EXPECT_EQ(NiFont::Create(nullptr, kStream, ui32x(kBytes.size())), nullptr) << rk.m_pcName;
    }
    // A smaller pixel block fills the start of the pixel data; the rest stays clear.
    NffSpec kSmall;
    // One row is 64 x 4 = 256 bytes. Byte 264, checked below, lies in the second row; the file's
    // pattern would have put 56 there, so a 0 means that nothing was written.
    kSmall.m_uiBlockHeight = 1;
    NiFontPtr spFont = LoadFont(kSmall);
    ASSERT_TRUE(spFont);
    EXPECT_EQ(spFont->GetTexture()->GetPixelData()->GetPixels(0)[64 * 4 + 8], 0);

    // A missing file, a null path and a path of 260 characters all give a null font.
    EXPECT_FALSE(NiFont::Create(nullptr, (::testing::TempDir() + "zv_fonts_missing.nff").c_str()));
    EXPECT_FALSE(NiFont::Create(nullptr, static_cast<const char *>(nullptr)));
    EXPECT_FALSE(NiFont::Create(nullptr, std::string(260, 'a').c_str()));
}

// The width is that of the widest line, and each line adds the height of the glyph rectangles, 10,
// not the character height of 12 in the header. A line feed at the end still opens a line.
TEST(NiFontFile, TextExtents)
{
    NffSpec kSpec;
    kSpec.m_iGlyphCount = 60; // characters 32..91
    NiFontPtr spFont = LoadFont(kSpec);
    ASSERT_TRUE(spFont);
    struct Case
    {
        const char *m_pcText;
        f32x m_fWidth, m_fHeight;
    };
    // In "A\nWWW\n" the widest line is 3 x 12 = 36, and two line feeds make three lines, so 30
    // high. A character without a glyph adds no width: backslash is 92 and 'b' is 98, both past
    // the last code of 91, so only the 8 of 'A' remains.
    const Case akCases[] = {
        {"", 0, 10},
        {"AB", 16, 10},
        {"AB\nC", 16, 20},
        {"A\nWWW\n", 36, 30},
        {"A\xE9" "B", 16, 10},   // no glyph above 127
        {"A[", 16, 10},          // '[' is 91, the last glyph
        {"A\\b", 8, 10},         // beyond the glyph count
        {"\x01\x7F", 0, 10},
    };
    for (const Case &rk : akCases)
    {
        // Values that no text can produce, so a result that was never written is noticed even for
        // the empty text.
        f32x fWidth = -1.0f, fHeight = -1.0f;
        spFont->GetTextExtent(rk.m_pcText, fWidth, fHeight);
        EXPECT_FLOAT_EQ(fWidth, rk.m_fWidth) << rk.m_pcText;
        EXPECT_FLOAT_EQ(fHeight, rk.m_fHeight) << rk.m_pcText;
    }
}

// Not-a-number and infinity in a glyph's rectangle do not make the reader refuse the file. The
// string built from it must still get one rectangle for each of its three characters.
TEST(NiFontFile, NonFiniteRectanglesStayHarmless)
{
    NffSpec kSpec;
    std::vector<ui8x> kBytes = kSpec.Bytes();
    // Glyph 'A' (33): its left and right become NaN and infinity.
    size_t uiRects = 4 * 7 + 96 + 12 + 33 * 16;
    const ui32x uiNaN = 0x7FC00000, uiInf = 0x7F800000;
    std::memcpy(&kBytes[uiRects], &uiNaN, 4);
    std::memcpy(&kBytes[uiRects + 8], &uiInf, 4);
    NiMemStream kStream(kBytes.data(), ui32x(kBytes.size()));
    NiFontPtr spFont = NiFont::Create(nullptr, kStream, ui32x(kBytes.size()));
    ASSERT_TRUE(spFont);
    // Centring brings the measured size of the text into the positions, so the bad values reach
    // that arithmetic too.
    NiScreenFontString kString(spFont, NiFontString::CENTERED, 8, "AAB", NiColorA(), 10, 10);
    ASSERT_TRUE(kString.GetScreenTexture());
    EXPECT_EQ(kString.GetScreenTexture()->GetNumScreenRects(), 3u);
}

TEST(NiFontString, BufferGrowsAsTheTextNeeds)
{
    NiFontPtr spFont = LoadFont(NffSpec());
    ASSERT_TRUE(spFont);
    NiFontString kString(spFont, 0, 8, "abc", NiColorA());
    EXPECT_EQ(kString.GetBufferSize(), 8u);
    // The length includes the terminating zero, so "abc" counts as 4.
    EXPECT_EQ(kString.GetTextLength(), 4u);
    struct Step
    {
        const char *m_pcText;
        ui32x m_uiBuffer;
    };
    // Equal to the buffer size is too small: the buffer becomes the length + 1.
    const Step akSteps[] = {{"abcdef", 8}, {"abcdefg", 9}, {"x", 9}, {"abcdefghijklmnop", 18}, {"", 18}};
    // "abcdef" has length 7 and fits in 8. "abcdefg" has length 8, equal to the buffer, which
    // grows to 9. The sixteen letters have length 17 and give 18. Shorter texts leave the buffer
    // at its size.
    for (const Step &rk : akSteps)
    {
        kString.SetText(rk.m_pcText);
        EXPECT_STREQ(kString.GetText(), rk.m_pcText);
        EXPECT_EQ(kString.GetTextLength(), std::strlen(rk.m_pcText) + 1);
        EXPECT_EQ(kString.GetBufferSize(), rk.m_uiBuffer) << rk.m_pcText;
    }
    // A null text is taken as an empty one. The flags passed along replace the old ones, whereas
    // KEEP_FLAGS below leaves them as they were.
    kString.SetText(nullptr, NiFontString::CENTERED);
    EXPECT_STREQ(kString.GetText(), "");
    EXPECT_EQ(kString.GetFlags(), ui32x(NiFontString::CENTERED));
    kString.SetText("A", NiFontString::KEEP_FLAGS);
    EXPECT_EQ(kString.GetFlags(), ui32x(NiFontString::CENTERED));
}

TEST(NiFontString, MeasuresLinesWhole)
{
    NffSpec kSpec;
    // Different from the glyphs' height of 10, so the expected heights show which of the two was
    // used.
    kSpec.m_uiCharHeight = 13;
    NiFontPtr spFont = LoadFont(kSpec);
    ASSERT_TRUE(spFont);
    struct Case
    {
        std::string m_kText;
        ui32x m_uiLines;
        f32x m_fWidth, m_fHeight;
    };
    // Two lines are 2 x 13 = 26 high, while a single line is 10. The long line is 300 x 8 = 2400
    // wide. Two line feeds alone make three empty lines, 39 high and 0 wide.
    const Case akCases[] = {
        {"AB", 1, 16, 10},                          // one line: the glyphs' height
        {"AB\nC", 2, 16, 26},                       // several: lines x character height
        {std::string(300, 'A') + "\nB", 2, 2400, 26}, // beyond 259 characters, still whole
        {"\n\n", 3, 0, 39},
    };
    for (const Case &rk : akCases)
    {
        // The buffer of 4 is too small for the long text, so the constructor has to enlarge it
        // before measuring.
        NiFontString kString(spFont, 0, 4, rk.m_kText.c_str(), NiColorA());
        EXPECT_EQ(kString.GetLineCount(), rk.m_uiLines);
        EXPECT_FLOAT_EQ(kString.GetWidth(), rk.m_fWidth);
        EXPECT_FLOAT_EQ(kString.GetHeight(), rk.m_fHeight);
    }
}

TEST(NiScreenFontString, RectanglesFollowTheGlyphs)
{
    NffSpec kSpec;
    NiFontPtr spFont = LoadFont(kSpec);
    ASSERT_TRUE(spFont);
    // The first three values are pixels on the screen and the last two are pixels in the font's
    // texture. Screen positions are signed, as centred text can start left of 0.
    struct Rect
    {
        i16x m_sTop, m_sLeft;
        ui16x m_usWidth, m_usTexTop, m_usTexLeft;
    };
    struct Case
    {
        const char *m_pcName;
        ui32x m_uiFlags;
        const char *m_pcText;
        std::vector<Rect> m_kRects;
    };
    // 'A' is glyph 33: row 4, column 1 of the 8 x 10 grid; 'W' (55) row 6, column 7.
    const Case akCases[] = {
        {"plain", 0, "AW", {{100, 100, 8, 40, 8}, {100, 108, 12, 60, 56}}},
        // Two characters, a line feed and one more: 20 wide, two lines of 12.
        {"centred", NiFontString::CENTERED, "AW\nA", {{88, 90, 8, 40, 8}, {88, 98, 12, 60, 56}, {100, 90, 8, 40, 8}}},
        {"no glyph", 0, "A\xE9" "A", {{100, 100, 8, 40, 8}, {100, 108, 8, 40, 8}}},
    };
    for (const Case &rk : akCases)
    {
        NiColorA kRed(1.0f, 0.0f, 0.0f, 0.5f);
        NiScreenFontString kString(spFont, rk.m_uiFlags | NiFontString::COLORED, 16, rk.m_pcText, kRed, 100, 100);
        NiScreenTexture *pkScreen = kString.GetScreenTexture();
        ASSERT_TRUE(pkScreen) << rk.m_pcName;
        // The constructor has already filled the rectangles, so nothing is left for the first draw
        // to refill.
        EXPECT_FALSE(kString.GetChanged());
        EXPECT_EQ(pkScreen->GetChangeFlags() & 0xF, 0xF);
        EXPECT_EQ(pkScreen->GetTexturingProperty()->GetApplyMode(), NiTexturingProperty::APPLY_MODULATE);
        // The screen texture uses the font's own texture, not a copy of it.
        EXPECT_EQ(pkScreen->GetTexturingProperty()->GetBaseTexture(), spFont->GetTexture());
        // Must stop the test on a mismatch, because the loop below reads rectangles up to the
        // expected count.
        ASSERT_EQ(pkScreen->GetNumScreenRects(), rk.m_kRects.size()) << rk.m_pcName;
        for (ui32x ui = 0; ui < rk.m_kRects.size(); ui++)
        {
            const NiScreenTexture::ScreenRect &rkRect = pkScreen->GetScreenRect(ui);
            const Rect &rkWant = rk.m_kRects[ui];
            EXPECT_EQ(rkRect.m_sPixTop, rkWant.m_sTop) << rk.m_pcName << ui;
            EXPECT_EQ(rkRect.m_sPixLeft, rkWant.m_sLeft) << rk.m_pcName << ui;
            EXPECT_EQ(rkRect.m_usPixWidth, rkWant.m_usWidth) << rk.m_pcName << ui;
            // The rectangle takes its height from the font's header, 12, although the glyph covers
            // only 10 pixels of the texture.
            EXPECT_EQ(rkRect.m_usPixHeight, 12u);
            EXPECT_EQ(rkRect.m_usTexTop, rkWant.m_usTexTop) << rk.m_pcName << ui;
            EXPECT_EQ(rkRect.m_usTexLeft, rkWant.m_usTexLeft) << rk.m_pcName << ui;
            EXPECT_EQ(rkRect.m_kColor, kRed);
        }
    }
    // Without the colour flag the rectangles are white.
    NiScreenFontString kWhite(spFont, 0, 4, "A", NiColorA(1, 0, 0, 1), 0, 0);
    // The red passed in has no effect, because COLORED is not among the flags.
    EXPECT_EQ(kWhite.GetScreenTexture()->GetScreenRect(0).m_kColor, NiColorA(1, 1, 1, 1));
}

TEST(NiScreenFontString, DrawsThroughTheRenderer)
{
    NiFontPtr spFont = LoadFont(NffSpec());
    ASSERT_TRUE(spFont);
    // Keeps a list of the calls it receives, so the test can check what would have been drawn.
    RecordingRenderer kRenderer;
    // An empty text draws nothing and has no screen texture.
    NiScreenFontString kEmpty(spFont, 0, 8, "", NiColorA(), 5, 5);
    EXPECT_FALSE(kEmpty.GetScreenTexture());
    kEmpty.Draw(&kRenderer);
    EXPECT_TRUE(kRenderer.m_kCalls.empty());

    NiScreenFontString kString(spFont, 0, 8, "AB", NiColorA(), 5, 5);
    kString.Draw(&kRenderer);
    ASSERT_EQ(kRenderer.m_kCalls.size(), 1u);
    EXPECT_EQ(kRenderer.m_kCalls[0], (RecordingRenderer::Call{"RenderScreenTexture", kString.GetScreenTexture()}));
    // The same text again leaves the string unchanged; a new one is refilled at the next draw.
    kString.SetText("AB");
    EXPECT_FALSE(kString.GetChanged());
    kString.SetText("ABA");
    EXPECT_TRUE(kString.GetChanged());
    // SetText only marks the string as changed. The rectangles are still those of "AB" until the
    // next draw rebuilds them.
    EXPECT_EQ(kString.GetScreenTexture()->GetNumScreenRects(), 2u);
    kString.Draw(&kRenderer);
    EXPECT_FALSE(kString.GetChanged());
    EXPECT_EQ(kString.GetScreenTexture()->GetNumScreenRects(), 3u);
    // New flags move the rectangles too.
    kString.SetText("ABA", NiFontString::CENTERED);
    EXPECT_TRUE(kString.GetChanged());
    kString.Draw(&kRenderer);
    // Three glyphs of 8 are 24 wide, so centring on 5 puts the left edge at 5 - 12 = -7, off the
    // screen but still kept.
    EXPECT_EQ(kString.GetScreenTexture()->GetScreenRect(0).m_sPixLeft, 5 - 12);

    // A string made empty keeps its screen texture with no rectangles; one made later gets one.
    kEmpty.SetText("A");
    kEmpty.Draw(&kRenderer);
    ASSERT_TRUE(kEmpty.GetScreenTexture());
    EXPECT_EQ(kEmpty.GetScreenTexture()->GetNumScreenRects(), 1u);
}

// The cases stand on both sides of each step: up to 18 gives 256, 19 to 35 gives 512, and 36 gives
// 1024.
TEST(NiFontGdi, TextureSizeFollowsTheHeight)
{
    struct Case
    {
        ui32x m_uiHeight, m_uiTexture;
    };
    const Case akCases[] = {{10, 256}, {18, 256}, {19, 512}, {35, 512}, {36, 1024}};
    for (const Case &rk : akCases)
    {
        // The same description for every case, so the texture size can only follow from the height
        // passed to the constructor.
        LOGFONTA kDescription = Description(-8);
        NiFontPtr spFont = new NiFont(nullptr, rk.m_uiHeight, true, false, 0, "DejaVu Sans", 0, nullptr, &kDescription);
        EXPECT_EQ(spFont->GetTextureWidth(), rk.m_uiTexture) << rk.m_uiHeight;
        EXPECT_EQ(spFont->GetTextureHeight(), rk.m_uiTexture) << rk.m_uiHeight;
        EXPECT_EQ(spFont->GetGlyphCount(), 96);
        EXPECT_EQ(spFont->GetLastError(), 0u);
    }
}

TEST(NiFontGdi, GlyphRowBreaks)
{
    struct Case
    {
        ui32x m_uiX, m_uiWidth;
        bool m_bFits;
    };
    // A glyph ending exactly 4 pixels before the right edge stays; one pixel wider wraps.
    const Case akCases[] = {{0, 252, true}, {0, 253, false}, {240, 12, true}, {240, 13, false}, {0xFFFFFFF0u, 100, false}};
    for (const Case &rk : akCases)
        EXPECT_EQ(NiFont::GlyphFitsRow(rk.m_uiX, rk.m_uiWidth, 256), rk.m_bFits) << rk.m_uiX << " " << rk.m_uiWidth;
}

TEST(NiFontGdi, LayoutMatchesTheExtentsGdiReports)
{
    for (bool bHalve : {false, true})
    {
        // Taken before the font is built; the same count afterwards means that the constructor
        // released every GDI object it made.
        const ui32x uiLive = Plat_fn_uiGdiLiveObjects();
        LOGFONTA kDescription = Description(-22, FW_BOLD, true, false);
        NiFontPtr spFont = new NiFont(nullptr, 22, true, bHalve, 0, "DejaVu Sans", 0, nullptr, &kDescription);
        ASSERT_TRUE(spFont->GetTexture());
        EXPECT_EQ(spFont->GetFlags(), ui32x(NiFont::FLAG_BOLD | NiFont::FLAG_UNDERLINE | NiFont::FLAG_ANTIALIASED));
        EXPECT_EQ(Plat_fn_uiGdiLiveObjects(), uiLive);

        // The same font through the stand-in gives the widths the layout must have used.
        HDC hDC = CreateCompatibleDC(nullptr);
        // Must match the description above in height, weight, underline, quality and face, or the
        // widths measured here would belong to another font.
        HFONT hFont = CreateFontA(-22, 0, 0, 0, FW_BOLD, 0, 1, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  ANTIALIASED_QUALITY, VARIABLE_PITCH, "DejaVu Sans");
        HGDIOBJ hOld = SelectObject(hDC, hFont);
        SIZE kSize;
        GetTextExtentPoint32A(hDC, "X", 1, &kSize);
        const ui32x uiCharHeight = ui32x(kSize.cy);
        EXPECT_EQ(spFont->GetCharHeight(), uiCharHeight);
        // A height of 22 falls in the 512 step of the texture sizes.
        const f32x fTex = 512.0f;
        ui32x uiX = 0, uiY = 0, uiRows = 1;
        for (i32x i = 0; i < 96; i++)
        {
            char c = char(32 + i);
            GetTextExtentPoint32A(hDC, &c, 1, &kSize);
            // Repeats the font's own row rule on a 512-pixel texture: a glyph that ends at 508
            // stays in the row, and one that ends at 509 starts the next.
            if (uiX + ui32x(kSize.cx) + 4 > 512)
            {
                uiX = 0;
                uiY += uiCharHeight + 4;
                uiRows++;
            }
            // The four values are left, top, right and bottom as fractions, so multiplying by 512
            // gives back whole pixels.
            const f32x *pfRect = spFont->GetGlyphRect(i);
            EXPECT_FLOAT_EQ(pfRect[0] * fTex, f32x(uiX)) << c;
            EXPECT_FLOAT_EQ(pfRect[1] * fTex, f32x(uiY)) << c;
            EXPECT_FLOAT_EQ(pfRect[2] * fTex, f32x(uiX + kSize.cx)) << c;
            EXPECT_FLOAT_EQ(pfRect[3] * fTex, f32x(uiY + uiCharHeight)) << c;
            uiX += ui32x(kSize.cx) + 4;
        }
        // Makes sure that the glyphs did wrap; with a single row the rule above would not have
        // been tested.
        EXPECT_GT(uiRows, 1u);
        f32x fWidth, fHeight;
        spFont->GetTextExtent("Hello", fWidth, fHeight);
        // The font adds up the widths of single glyphs, and that sum has to equal what GDI reports
        // for the whole word.
        GetTextExtentPoint32A(hDC, "Hello", 5, &kSize);
        EXPECT_FLOAT_EQ(fWidth, f32x(kSize.cx));
        EXPECT_FLOAT_EQ(fHeight, f32x(uiCharHeight));
        // The old font goes back in first, because GDI objects must not be deleted while they are
        // selected into a device context.
        SelectObject(hDC, hOld);
        DeleteObject(hFont);
        DeleteDC(hDC);

        // Texels: clear, or white with the coverage as alpha; 'X' has ink inside its rectangle.
        NiPixelData *pkPixels = spFont->GetTexture()->GetPixelData();
        ASSERT_TRUE(pkPixels);
        const ui32x *puiTexels = reinterpret_cast<const ui32x *>(pkPixels->GetPixels(0));
        ui32x uiMaxAlpha = 0;
        for (ui32x ui = 0; ui < 512 * 512; ui++)
        {
            // The fatal form stops at the first wrong texel instead of reporting up to 262144 of
            // them.
            ASSERT_TRUE(puiTexels[ui] == 0 || (puiTexels[ui] & 0xFFFFFF) == 0xFFFFFF) << ui;
            uiMaxAlpha = std::max(uiMaxAlpha, puiTexels[ui] >> 24);
        }
        EXPECT_EQ(uiMaxAlpha, bHalve ? 128u : 255u); // 255 x 0.5019608 is 128
        const f32x *pfX = spFont->GetGlyphRect('X' - 32);
        ui32x uiInk = 0;
        for (ui32x uiRow = ui32x(pfX[1] * fTex); uiRow < ui32x(pfX[3] * fTex); uiRow++)
        {
            // The limit of 100 lies below the halved maximum of 128, so the same count of inked
            // texels works for both passes.
            for (ui32x uiCol = ui32x(pfX[0] * fTex); uiCol < ui32x(pfX[2] * fTex); uiCol++)
                uiInk += (puiTexels[uiRow * 512 + uiCol] >> 24) > 100 ? 1 : 0;
        }
        EXPECT_GT(uiInk, 20u);
    }
}

namespace
{
// Outside the hook because the hook is a plain function and ignores its context argument. It keeps
// its contents between uses, so it has to be cleared before each one.
std::vector<std::string> s_kBoxes;
// Stands in for the message box, so a warning is written down instead of stopping the test run.
i32x fn_iRecordBox(const char *_pcText, const char *_pcCaption, void *)
{
    s_kBoxes.push_back(std::string(_pcCaption) + ": " + _pcText);
    return 1;
}
} // namespace

TEST(NiFontGdi, FailuresLeaveAFontWithoutTexture)
{
    const ui32x uiLive = Plat_fn_uiGdiLiveObjects();
    struct Case
    {
        const char *m_pcCall;
        ui32x m_uiError;
    };
    const Case akCases[] = {{"CreateFontA", NiFont::ERR_FONT}, {"CreateCompatibleDC", NiFont::ERR_DC}, {"CreateDIBSection", NiFont::ERR_DC}};
    for (const Case &rk : akCases)
    {
        // Has to be set before the constructor runs, as the GDI calls are made in there.
        Plat_fn_vGdiFailNext(rk.m_pcCall);
        LOGFONTA kDescription = Description(-10);
        NiFontPtr spFont = new NiFont(nullptr, 10, false, false, 0, "DejaVu Sans", 0, nullptr, &kDescription);
        EXPECT_FALSE(spFont->GetTexture()) << rk.m_pcCall;
        EXPECT_EQ(spFont->GetLastError(), rk.m_uiError) << rk.m_pcCall;
        // Whatever was created before the failing call must have been released again.
        EXPECT_EQ(Plat_fn_uiGdiLiveObjects(), uiLive) << rk.m_pcCall;
        f32x fWidth, fHeight;
        // Measuring still works on a font without a texture; its glyphs simply have no width.
        spFont->GetTextExtent("AB", fWidth, fHeight);
        EXPECT_FLOAT_EQ(fWidth, 0.0f);
    }
    // A glyph larger than the whole texture warns and goes on.
    s_kBoxes.clear();
    NiMessageBoxFunction pfnOld = NiGetMessageBoxHook();
    NiSetMessageBoxHook(fn_iRecordBox);
    // The height argument of 10 gives a 256-pixel texture, while this description asks for glyphs
    // 300 high, which no row can hold.
    LOGFONTA kHuge = Description(-300);
    NiFontPtr spFont = new NiFont(nullptr, 10, true, false, 0, "Some Face Nobody Has", 3, reinterpret_cast<const ui8x *>("abc"), &kHuge);
    // Put back straight after the constructor, so that later tests do not write into this list.
    NiSetMessageBoxHook(pfnOld);
    // One warning in all, although none of the three glyphs fits.
    EXPECT_EQ(s_kBoxes, std::vector<std::string>{"WARNING: Texture may be too small!"});
    EXPECT_TRUE(spFont->GetTexture());
    EXPECT_EQ(spFont->GetGlyphCount(), 3);
    // The codes passed in replace the default set of 96 and keep their order.
    EXPECT_EQ(spFont->GetGlyphCodes()[2], 'c');
}
