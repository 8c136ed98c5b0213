// Image readers over small files the tests write: TGA, BMP, DDS, SGI, PNG and NIF images,
// and the converters' reading by file name.
#include "TestImages.h"
#include "TestNif.h"
#include "engine/main/NiImageReaders.h"
#include "engine/main/NiPngPictureReader.h"
#include "engine/main/NiStandardPictureConverter.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <atomic>
#include <thread>

using Bytes = std::vector<ui8x>;

// Runs one table over six readers, so each row states which whole extension, dot included, a
// reader takes. ".tg" fails although it begins ".tga", ".pngx" fails although it starts with
// ".png", and a null or empty extension is refused, not matched.
TEST(ImageReaders, ExtensionsAreComparedWithoutCase)
{
    NiTgaPictureReader kTga;
    NiBMPReader kBmp;
    NiDDSReader kDds;
    NiSGIReader kSgi;
    NiPngPictureReader kPng;
    NifPictureReader kNif;
    struct Case
    {
        NiPictureReader *m_pkReader;
        const char *m_pcExt;
        bool m_bAccepted;
    } akCases[] = {
        {&kTga, ".TGA", true}, {&kTga, ".targa", true}, {&kTga, ".tg", false},  {&kBmp, ".Bmp", true},  {&kDds, ".DDS", true},
        {&kSgi, ".rgba", true}, {&kSgi, ".INTA", true},  {&kSgi, ".rgbx", false}, {&kPng, ".PNG", true},  {&kPng, ".pngx", false},
        {&kNif, ".NIF", true},  {&kNif, ".nifx", false}, {&kNif, "", false},      {&kPng, nullptr, false},
    };
    for (const Case &rkCase : akCases)
        EXPECT_EQ(rkCase.m_pkReader->AcceptsFile(rkCase.m_pcExt), rkCase.m_bAccepted) << (rkCase.m_pcExt ? rkCase.m_pcExt : "null");
}

// Reads the same small pixel values in several layouts, so that row order, channel order and
// packet decoding each show up as a different byte sequence.
TEST(TgaReader, TrueColourRowsAndRunLengthPackets)
{
    NiTgaPictureReader kReader;
    // 2 x 2, 32-bit BGRA, bottom-up: the first file row is the last image row.
    std::string kBottomUp = TgaHeader(2, 32, 2, 2).Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).Bytes();
    NiPixelDataPtr spData = ReadImage(kReader, kBottomUp);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::RGBA32);
    // The third file pixel 9, 10, 11, 12 starts the second file row, which is the top image row.
    // Swapping blue and red makes it 11, 10, 9, 12, and the alpha byte keeps its place.
    EXPECT_EQ(LevelBytes(spData), (Bytes{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8}));
    // Top-down with descriptor bit 0x20.
    spData = ReadImage(kReader, TgaHeader(2, 32, 2, 2, 0x20).Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).Bytes());
    ASSERT_NE(spData, nullptr);
    // With the rows already top-down the first file pixel 1, 2, 3, 4 stays first, so its red byte
    // 3 leads. A reader that ignored the descriptor bit would give 11 here.
    EXPECT_EQ(LevelBytes(spData)[0], 3);

    // 3 x 2, 24-bit: a run of 4 crosses the end of the first row.
    Bytes kRaw = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 7, 8, 9, 4, 5, 6};
    NiPixelDataPtr spRaw = ReadImage(kReader, TgaHeader(2, 24, 3, 2).Raw(kRaw).Bytes());
    // 0x83 has its high bit set, so it is a run of 3 + 1 = 4 pixels: three fill the first row and
    // one starts the second. 0x01 is a literal packet of 1 + 1 = 2 pixels, which completes the six
    // pixels of kRaw.
    NiPixelDataPtr spRle = ReadImage(kReader, TgaHeader(10, 24, 3, 2).Raw({0x83, 1, 2, 3, 0x01, 7, 8, 9, 4, 5, 6}).Bytes());
    ASSERT_NE(spRaw, nullptr);
    ASSERT_NE(spRle, nullptr);
    EXPECT_EQ(spRaw->GetPixelFormat(), NiPixelLayout::RGB24);
    EXPECT_EQ(LevelBytes(spRle), LevelBytes(spRaw));

    // Grey replicates; 16-bit 1-5-5-5 widens by shifting.
    spData = ReadImage(kReader, TgaHeader(3, 8, 1, 1).Raw({77}).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(LevelBytes(spData), (Bytes{77, 77, 77}));
    spData = ReadImage(kReader, TgaHeader(2, 16, 1, 1).Raw({0x1F, 0x7C}).Bytes());
    ASSERT_NE(spData, nullptr);
    // The two bytes form 0x7C1F, little-endian: red 31, green 0, blue 31. Shifting 31 left by 3
    // gives 0xF8, not 255, because the low bits stay zero.
    EXPECT_EQ(LevelBytes(spData), (Bytes{0xF8, 0, 0xF8}));
}

TEST(TgaReader, ColourMapsAndIndicesOutsideThem)
{
    NiTgaPictureReader kReader;
    // Colour map of 3 entries starting at index 5 (24-bit BGR); indices 5, 7, 4 (below), 9 (beyond).
    std::string kFile = TgaHeader(1, 8, 4, 1, 0x20, 1, 5, 3, 24).Raw({10, 20, 30, 40, 50, 60, 70, 80, 90}).Raw({5, 7, 4, 9}).Bytes();
    NiPixelDataPtr spData = ReadImage(kReader, kFile);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::PAL8);
    // Stored indices count from the map's first index 5, so 5 becomes 0 and 7 becomes 2. 4 would
    // be -1 and 9 would be 4, both outside the three entries, and both come out as 0, so no pixel
    // points past the palette.
    EXPECT_EQ(LevelBytes(spData), (Bytes{0, 2, 0, 0}));
    ASSERT_NE(spData->GetPalette(), nullptr);
    EXPECT_EQ(spData->GetPalette()->GetNumEntries(), 3u);
    // The map stores blue, green, red, so 10, 20, 30 turns into red 30. A 24-bit entry has no
    // alpha of its own and gets 255.
    EXPECT_EQ(spData->GetPalette()->GetEntries()[0], (NiPalette::PaletteEntry{30, 20, 10, 255}));

    // 16 entries of 32 bits and 4-bit pixels give PALA4, high nibble first.
    ImageBytes kFour = TgaHeader(1, 4, 3, 1, 0x20, 1, 0, 16, 32);
    // Alpha runs from 0 to 240 in steps of 16, so the map really carries transparency, and the
    // expected layout is PALA4 rather than one without alpha.
    for (ui32x i = 0; i < 16; i++)
        kFour.U8(i).U8(i).U8(i).U8(i * 16);
    // Three 4-bit pixels, 1, 2 and 3, take a byte and a half. The low nibble of the second byte is
    // padding.
    kFour.Raw({0x12, 0x30});
    spData = ReadImage(kReader, kFour.Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::PALA4);
    EXPECT_EQ(LevelBytes(spData), (Bytes{0x12, 0x30}));

    // Each entry pairs a damaged or unsupported file with the label that a failure prints. The
    // missing-data cases announce far more than they hold: 64 x 64 at 3 bytes needs 12288 bytes
    // and has 3, and the packet 0xFF covers only 128 of 4000000 pixels.
    struct Refused
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    } akRefused[] = {
        {"image type 4", TgaHeader(4, 24, 1, 1).Raw({1, 2, 3}).Bytes()},
        {"pixel depth 12", TgaHeader(2, 12, 1, 1).Raw({1, 2}).Bytes()},
        {"colour map too long", TgaHeader(1, 8, 1, 1, 0, 1, 16000, 400, 24).Bytes()},
        {"colour-mapped without a map", TgaHeader(1, 8, 1, 1).Raw({0}).Bytes()},
        {"pixels missing", TgaHeader(2, 24, 64, 64).Raw({1, 2, 3}).Bytes()},
        {"run-length data missing", TgaHeader(10, 24, 2000, 2000).Raw({0xFF, 1, 2, 3}).Bytes()},
        {"header cut", std::string(10, '\0')},
    };
    for (const Refused &rkCase : akRefused)
        EXPECT_EQ(ReadImage(kReader, rkCase.m_kBytes), nullptr) << rkCase.m_pcWhat;
}

// Passing existing pixel data lets the reader write into it when size and layout match the file.
// Callers must therefore use the returned pointer, since a mismatch yields another object.
TEST(TgaReader, ExistingPixelDataIsRefilled)
{
    NiTgaPictureReader kReader;
    NiPixelDataPtr spExisting = new NiPixelData(1, 1, NiPixelLayout::RGB24);
    NiPixelDataPtr spData = ReadImage(kReader, TgaHeader(2, 24, 1, 1).Raw({1, 2, 3}).Bytes(), spExisting);
    EXPECT_EQ(spData, spExisting);
    // Looks through the old pointer, so it shows that the new pixels went into the caller's own
    // object.
    EXPECT_EQ(LevelBytes(spExisting), (Bytes{3, 2, 1}));
    // The size still matches, but a 32-bit file needs RGBA32 and spExisting is RGB24, so it can't
    // be refilled.
    NiPixelDataPtr spOther = ReadImage(kReader, TgaHeader(2, 32, 1, 1).Raw({1, 2, 3, 4}).Bytes(), spExisting);
    EXPECT_NE(spOther, spExisting);
}

TEST(BmpReader, BitCountsRowsAndPalettes)
{
    NiBMPReader kReader;
    // 4-bit, width 3, bottom-up, two colours used.
    std::string kFour = BmpHeader(3, 2, 4, 2).Raw({10, 20, 30, 0, 40, 50, 60, 0}).Raw({0x01, 0x00, 0, 0, 0x10, 0x10, 0, 0}).Bytes();
    NiPixelDataPtr spData = ReadImage(kReader, kFour);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::PAL8);
    // A 3-pixel row at 4 bits takes 2 bytes and is padded to 4. The second file row 0x10 0x10 is
    // the top one and gives 1, 0, 1; the first, 0x01 0x00, gives 0, 1, 0. Each index is widened to
    // a whole byte, hence PAL8.
    EXPECT_EQ(LevelBytes(spData), (Bytes{1, 0, 1, 0, 1, 0}));
    ASSERT_NE(spData->GetPalette(), nullptr);
    // The palette has the full 256 entries although the file supplies two, so any byte index stays
    // within it.
    EXPECT_EQ(spData->GetPalette()->GetNumEntries(), 256u);
    // File entries are blue, green, red and a fourth byte. That byte is 0 here, yet the alpha is
    // 255, so it must not be taken as alpha.
    EXPECT_EQ(spData->GetPalette()->GetEntries()[1], (NiPalette::PaletteEntry{60, 50, 40, 255}));

    // 24-bit, negative height: top-down, BGR to RGB, rows padded to 4 bytes.
    std::string kTopDown = BmpHeader(1, -2, 24).Raw({1, 2, 3, 0, 4, 5, 6, 0}).Bytes();
    spData = ReadImage(kReader, kTopDown);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(LevelBytes(spData), (Bytes{3, 2, 1, 6, 5, 4}));
    std::string kBottomUp = BmpHeader(1, 2, 24).Raw({1, 2, 3, 0, 4, 5, 6, 0}).Bytes();
    spData = ReadImage(kReader, kBottomUp);
    ASSERT_NE(spData, nullptr);
    // The same pixel bytes as the top-down file, with only the sign of the height changed: the
    // second stored row now comes first.
    EXPECT_EQ(LevelBytes(spData), (Bytes{6, 5, 4, 3, 2, 1}));

    // The run-length case supplies 1028 bytes, enough for 256 palette entries of 4 bytes and one
    // padded row, so too little data isn't what gets it refused. The palette case claims
    // 0x40000000 entries; at 4 bytes each that is 2^32, which wraps to 0 in 32-bit arithmetic, so
    // a size check has to hold up against such a product.
    struct Refused
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    } akRefused[] = {
        {"1-bit", BmpHeader(8, 1, 1).Zeros(16).Bytes()},
        {"16-bit", BmpHeader(1, 1, 16).Zeros(4).Bytes()},
        {"run-length", BmpHeader(1, 1, 8, 0, 1).Zeros(1028).Bytes()},
        {"rows missing", BmpHeader(100, 100, 24).Zeros(10).Bytes()},
        {"palette beyond the file", BmpHeader(1, 1, 8, 0x40000000).Bytes()},
        {"not BM", ImageBytes().U8('M').U8('B').Zeros(60).Bytes()},
    };
    for (const Refused &rkCase : akRefused)
        EXPECT_EQ(ReadImage(kReader, rkCase.m_kBytes), nullptr) << rkCase.m_pcWhat;
}

TEST(DdsReader, FormatsAndRefusals)
{
    NiDDSReader kReader;
    // The default spec describes a DXT1 image that one 8-byte block fills. The refusal cases at
    // the end start from this same accepted header.
    DdsHeaderSpec kDxt;
    Bytes kBlock = {0x00, 0xF8, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    NiPixelDataPtr spData = ReadImage(kReader, DdsHeader(kDxt).Raw(kBlock).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::DXT1);
    // Block data stays compressed: the level holds the file's bytes unchanged, with no decoding to
    // RGB.
    EXPECT_EQ(LevelBytes(spData), kBlock);

    // Mipmapped DXT5: 8 x 8 with four levels.
    DdsHeaderSpec kMips;
    kMips.m_uiWidth = kMips.m_uiHeight = 8;
    kMips.m_uiFourCC = 0x35545844;
    kMips.m_uiMipCount = 4;
    kMips.m_uiCaps1 = 0x401008;
    // DXT5 uses 16 bytes for each 4 x 4 block. The 8 x 8 level needs four blocks, 64 bytes, and
    // the 4 x 4, 2 x 2 and 1 x 1 levels still take one whole block each.
    spData = ReadImage(kReader, DdsHeader(kMips).Zeros(64 + 16 + 16 + 16).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetNumMipmapLevels(), 4u);
    // A mipmap count of 0 counts as one level.
    kMips.m_uiMipCount = 0;
    // Only the 64 bytes of the top level follow the header, so the read succeeds only if no
    // smaller level is expected.
    spData = ReadImage(kReader, DdsHeader(kMips).Zeros(64).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetNumMipmapLevels(), 1u);

    // 16-bit R5G6B5: pure red widens to 255, 0, 0 in RGB24.
    DdsHeaderSpec k565;
    k565.m_uiWidth = k565.m_uiHeight = 1;
    k565.m_uiPfFlags = 0x40;
    k565.m_uiBits = 16;
    k565.m_auiMasks[0] = 0xF800;
    k565.m_auiMasks[1] = 0x7E0;
    k565.m_auiMasks[2] = 0x1F;
    spData = ReadImage(kReader, DdsHeader(k565).U16(0xF800).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::RGB24);
    EXPECT_EQ(LevelBytes(spData), (Bytes{255, 0, 0}));
    spData = ReadImage(kReader, DdsHeader(k565).U16(0x0410).Bytes());
    ASSERT_NE(spData, nullptr);
    // 0x0410 holds green 32 and blue 16. Widening repeats the top bits in the low ones: 32 * 4 + 2
    // = 0x82 and 16 * 8 + 4 = 0x84. That is how 31 reaches 255 above, unlike the TGA reader's
    // plain shift, which stops at 0xF8.
    EXPECT_EQ(LevelBytes(spData), (Bytes{0, 0x82, 0x84}));

    // 24-bit: red mask 0xFF0000 (BGR in memory) comes out R, G, B; red mask 0xFF as stored.
    DdsHeaderSpec k24 = k565;
    k24.m_uiBits = 24;
    k24.m_auiMasks[0] = 0xFF0000;
    k24.m_auiMasks[1] = 0xFF00;
    k24.m_auiMasks[2] = 0xFF;
    spData = ReadImage(kReader, DdsHeader(k24).Raw({1, 2, 3}).Bytes());
    ASSERT_NE(spData, nullptr);
    // Read little-endian, the bytes 1, 2, 3 are 0x030201, so the red mask 0xFF0000 selects 3. With
    // the red and blue masks exchanged below, red is 1 and the order in the file is kept.
    EXPECT_EQ(LevelBytes(spData), (Bytes{3, 2, 1}));
    k24.m_auiMasks[0] = 0xFF;
    k24.m_auiMasks[2] = 0xFF0000;
    spData = ReadImage(kReader, DdsHeader(k24).Raw({1, 2, 3}).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(LevelBytes(spData), (Bytes{1, 2, 3}));

    // 32-bit A8R8G8B8 into RGBA32.
    DdsHeaderSpec k32 = k565;
    k32.m_uiPfFlags = 0x41;
    k32.m_uiBits = 32;
    k32.m_auiMasks[0] = 0xFF0000;
    k32.m_auiMasks[1] = 0xFF00;
    k32.m_auiMasks[2] = 0xFF;
    k32.m_auiMasks[3] = 0xFF000000;
    spData = ReadImage(kReader, DdsHeader(k32).Raw({1, 2, 3, 4}).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(LevelBytes(spData), (Bytes{3, 2, 1, 4}));

    // Each copy departs from the accepted DXT1 header in one respect, so that difference alone
    // explains its refusal. kBig keeps the single block, while 4096 x 4096 would need 1024 * 1024
    // blocks of 8 bytes.
    DdsHeaderSpec kCube = kDxt, kVolume = kDxt, kVolumeCaps = kDxt, kOther = kDxt, kBig = kDxt;
    kCube.m_uiCaps2 = 0x200;
    kVolume.m_uiFlags |= 0x800000;
    kVolume.m_uiDepth = 4;
    kVolumeCaps.m_uiCaps2 = 0x200000;
    kOther.m_uiFourCC = 0x32545844; // "DXT2"
    kBig.m_uiWidth = kBig.m_uiHeight = 4096;
    for (const DdsHeaderSpec &rkSpec : {kCube, kVolume, kVolumeCaps, kOther, kBig})
        EXPECT_EQ(ReadImage(kReader, DdsHeader(rkSpec).Raw(kBlock).Bytes()), nullptr);
}

TEST(SgiReader, ChannelsStorageAndRowTables)
{
    NiSGIReader kReader;
    // One channel, verbatim, 2 x 2: grey RGB24, rows bottom-up.
    NiPixelDataPtr spData = ReadImage(kReader, SgiHeader(0, 1, 2, 2, 1).Raw({1, 2, 3, 4}).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::RGB24);
    // The first file row 1, 2 is the bottom of the image, so 3, 4 comes first, each grey value
    // repeated three times.
    EXPECT_EQ(LevelBytes(spData), (Bytes{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));
    // Two channels: grey and alpha; two bytes per channel keep the high byte.
    spData = ReadImage(kReader, SgiHeader(0, 2, 1, 1, 2).Raw({9, 0, 200, 1}).Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::RGBA32);
    // Channels are stored one after another, and values are big-endian: 9, 0 is grey 0x0900 and
    // 200, 1 is the alpha. Keeping the high bytes gives 9 and 200.
    EXPECT_EQ(LevelBytes(spData), (Bytes{9, 9, 9, 200}));

    // Run-length, one row of width 255: a copy packet of 127, a run of 127, a copy of 1.
    ImageBytes kRle = SgiHeader(1, 1, 255, 1, 1);
    // Pixel data begins after the 512-byte header and the two tables, which hold one 4-byte offset
    // and one 4-byte length for the single row of the single channel.
    ui32x uiData = 512 + 8;
    Bytes kRow = {0xFF};
    for (ui32x i = 0; i < 127; i++)
        kRow.push_back(ui8x(i));
    // Here the high bit marks a copy, the opposite of TGA, and the low seven bits are the count
    // itself, with no one added. 0x7F repeats 200 for 127 pixels, 0x81 copies the one byte 42, and
    // 0x00 ends the row: 127 + 127 + 1 = 255.
    kRow.insert(kRow.end(), {0x7F, 200, 0x81, 42, 0x00});
    kRle.B32(uiData).B32(ui32x(kRow.size())).Raw(kRow);
    spData = ReadImage(kReader, kRle.Bytes());
    ASSERT_NE(spData, nullptr);
    Bytes kPixels = LevelBytes(spData);
    // These four checks sit on the packet borders: pixel 126 ends the copy, 127 to 253 are the run
    // and 254 is the last copy. The factor 3 is there because grey is stored as RGB24.
    EXPECT_EQ(kPixels[126 * 3], 126);
    EXPECT_EQ(kPixels[127 * 3], 200);
    EXPECT_EQ(kPixels[253 * 3], 200);
    EXPECT_EQ(kPixels[254 * 3], 42);

    // Row tables pointing outside the data leave the row empty instead of reading past it.
    ImageBytes kBadTable = SgiHeader(1, 1, 2, 1, 1);
    // The file is only 512 + 8 + 3 = 523 bytes long, so the offset lies far beyond it. The image
    // is still returned, with that row black.
    kBadTable.B32(0x7FFFFFF0).B32(3).Raw({0x82, 5, 6});
    spData = ReadImage(kReader, kBadTable.Bytes());
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(LevelBytes(spData), (Bytes{0, 0, 0, 0, 0, 0}));

    // Unlike a bad row offset, which only blanks its row, the oversized length 0x7FFFFFFF makes
    // the reader refuse the whole image, even though its offset 520 is valid.
    struct Refused
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    } akRefused[] = {
        {"storage 2", SgiHeader(2, 1, 1, 1, 1).Zeros(4).Bytes()},
        {"3 bytes a channel", SgiHeader(0, 3, 1, 1, 1).Zeros(4).Bytes()},
        {"5 channels", SgiHeader(0, 1, 1, 1, 5).Zeros(8).Bytes()},
        {"lengths beyond the file", SgiHeader(1, 1, 1, 1, 1).B32(520).B32(0x7FFFFFFF).Bytes()},
        {"pixels missing", SgiHeader(0, 1, 300, 300, 3).Zeros(10).Bytes()},
        {"bad magic", ImageBytes().U8(0xDA).U8(0x01).Zeros(600).Bytes()},
    };
    for (const Refused &rkCase : akRefused)
        EXPECT_EQ(ReadImage(kReader, rkCase.m_kBytes), nullptr) << rkCase.m_pcWhat;
}

TEST(PngReader, KindsPalettesAndReuse)
{
    NiPngPictureReader kReader;
    std::string kRgb = PngBytes(3, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    NiPixelDataPtr spData = ReadImage(kReader, kRgb);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::RGBA32);
    // RGB files are widened to RGBA32 with alpha 255, and rows keep their file order, top row
    // first.
    EXPECT_EQ(LevelBytes(spData), (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}));

    // The same size and format refills the given pixel data.
    NiPixelData *pkBefore = spData;
    NiPixelDataPtr spAgain = ReadImage(kReader, kRgb, spData);
    EXPECT_EQ(spAgain.GetRaw(), pkBefore);

    std::string kRgba = PngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{9, 8, 7, 6}});
    spData = ReadImage(kReader, kRgba);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(LevelBytes(spData), (Bytes{9, 8, 7, 6}));

    // A palette with two transparency values.
    std::vector<png_color> kPalette = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    // Transparency values apply to the palette from entry 0 on. Two values for four colours set
    // entries 0 and 1, and the rest must default to opaque.
    std::string kPal = PngBytes(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{2, 3}}, kPalette, {10, 20});
    spData = ReadImage(kReader, kPal);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::PAL8);
    EXPECT_EQ(LevelBytes(spData), (Bytes{2, 3}));
    ASSERT_NE(spData->GetPalette(), nullptr);
    // Use pkEntries only while spData still holds this image; spData is assigned another one
    // further down.
    NiPalette::PaletteEntry *pkEntries = spData->GetPalette()->GetEntries();
    EXPECT_EQ(pkEntries[0].m_ucAlpha, 10);
    EXPECT_EQ(pkEntries[1].m_ucAlpha, 20);
    EXPECT_EQ(pkEntries[2].m_ucAlpha, 255);
    EXPECT_EQ(pkEntries[3], (NiPalette::PaletteEntry{4, 4, 4, 255}));
    EXPECT_TRUE(spData->GetPalette()->GetHasAlpha());

    // A 4-bit palette of odd width: every pixel kept, nibbles running on across rows.
    std::string kPal4 = PngBytes(3, 2, PNG_COLOR_TYPE_PALETTE, 4, {{0x12, 0x30}, {0x45, 0x60}}, kPalette);
    spData = ReadImage(kReader, kPal4);
    ASSERT_NE(spData, nullptr);
    EXPECT_EQ(spData->GetPixelFormat(), NiPixelLayout::PAL4);
    // Each file row is 12 bits padded to 2 bytes. The padding nibbles are dropped, so pixel 4,
    // which starts the second row, shares a byte with pixel 3, and the image takes 3 bytes instead
    // of 4.
    EXPECT_EQ(LevelBytes(spData), (Bytes{0x12, 0x34, 0x56}));

    ui32x uiWidth, uiHeight, uiFaces;
    NiPixelLayout kFormat;
    // Starts as true so that the false checked below has to come from the reader.
    bool bMipmap = true;
    NiMemStream kHeader(kRgb.data(), ui32x(kRgb.size()));
    ASSERT_TRUE(kReader.ReadPictureHeader(kHeader, uiWidth, uiHeight, kFormat, bMipmap, uiFaces));
    EXPECT_EQ(uiWidth, 3u);
    EXPECT_EQ(uiHeight, 2u);
    EXPECT_EQ(kFormat, NiPixelLayout::RGBA32);
    EXPECT_FALSE(bMipmap);

    // Bytes 16 to 19 of a PNG hold the big-endian width, after the 8-byte signature and the
    // chunk's length and type. Setting byte 17 to 1 turns the width 3 into 0x00010003, or 65539.
    // The IHDR case below replaces bytes 12 to 15, the chunk type.
    std::string kWide = kRgb;
    kWide[16] = 0;
    kWide[17] = 1; // width 0x00011000... beyond 16 bits
    struct Refused
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    } akRefused[] = {
        {"grey", PngBytes(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{5}})},
        {"grey and alpha", PngBytes(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{5, 6}})},
        {"16-bit RGB", PngBytes(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0, 1, 0, 2, 0, 3}})},
        {"2-bit palette", PngBytes(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0x1B}}, kPalette)},
        {"width beyond 16 bits", kWide},
        {"first chunk not IHDR", kRgb.substr(0, 12) + "IDAT" + kRgb.substr(16)},
        {"cut short", kRgb.substr(0, kRgb.size() / 2)},
    };
    for (const Refused &rkCase : akRefused)
        EXPECT_EQ(ReadImage(kReader, rkCase.m_kBytes), nullptr) << rkCase.m_pcWhat;
}

TEST(PngReader, OneReaderServesTwoThreadsInTurn)
{
    // The reader keeps the file being read in its members: its lock keeps the two reads apart.
    NiPngPictureReader kReader;
    // The two files differ in kind, size and layout, so state leaking from one read into the other
    // would change the bytes compared.
    std::vector<png_color> kPalette = {{1, 1, 1}, {2, 2, 2}};
    std::string kPal = PngBytes(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}, {1, 0}}, kPalette, {7});
    std::string kRgb = PngBytes(3, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}});
    Bytes kPalPixels = {0, 1, 1, 0}, kRgbPixels = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    // Both threads add to this counter, so it has to be atomic. It is checked once, after both
    // joins.
    std::atomic<ui32x> uiWrong{0};
    auto fn_vRead = [&](const std::string &_kBytes, const Bytes &_kExpected) {
        for (ui32x i = 0; i < 200; i++)
        {
            NiPixelDataPtr spData = ReadImage(kReader, _kBytes);
            if (!spData || LevelBytes(spData) != _kExpected)
                uiWrong++;
        }
    };
    // std::thread copies its arguments unless they are wrapped, hence std::cref. The strings and
    // expected bytes are locals that must outlive both threads, which the joins below ensure.
    std::thread kFirst(fn_vRead, std::cref(kPal), std::cref(kPalPixels));
    std::thread kSecond(fn_vRead, std::cref(kRgb), std::cref(kRgbPixels));
    kFirst.join();
    kSecond.join();
    EXPECT_EQ(uiWrong.load(), 0u);
}

namespace
{
// CreateObject takes no arguments, so these variables pass the reader and the file to LoadBinary
// and bring the result back. The test must set them before it loads a TestNested.
NifPictureReader *s_pkNestedReader;
std::string s_kNestedFile;
bool s_bNestedResult;

// Loading it asks the reader that is loading it for another image, as a texture naming its own file would.
class TestNested : public NiObject
{
    NiDeclareRTTI;

public:
    void LoadBinary(NiStream &_rkStream) override
    {
        // The base part is loaded first, so the object's own data is taken from the outer stream
        // before the second read is tried.
        NiObject::LoadBinary(_rkStream);
        NiMemStream kStream(s_kNestedFile.data(), ui32x(s_kNestedFile.size()));
        s_bNestedResult = s_pkNestedReader->ReadPictureFile(kStream, nullptr) != nullptr;
    }
    static NiObject *CreateObject() { return new TestNested; }
};
constinit const NiRTTI TestNested::ms_RTTI("TestNested", &NiObject::ms_RTTI);
} // namespace

// Adds nothing to NifTest; the derived name only puts these tests in a suite of their own.
class NifImageTest : public NifTest
{
};

TEST_F(NifImageTest, NifReaderTakesOnlyALonePixelData)
{
    NifPictureReader kReader;
    NiPixelDataPtr spPixels = new NiPixelData(4, 4, NiPixelLayout::RGB24, 0);
    std::string kAlone = SaveBytes({spPixels});
    NiPixelDataPtr spData = ReadImage(kReader, kAlone);
    ASSERT_NE(spData, nullptr);
    EXPECT_TRUE(spData->IsEqual(spPixels));
    // A count of 1 shows that spData is the sole owner: the reader keeps no reference to an image
    // it has handed out.
    EXPECT_EQ(spData->GetRefCount(), 1u);

    ui32x uiWidth, uiHeight, uiFaces;
    NiPixelLayout kFormat;
    // Starts as false, so the true checked below has to come from the reader.
    bool bMipmap = false;
    NiMemStream kHeader(kAlone.data(), ui32x(kAlone.size()));
    ASSERT_TRUE(kReader.ReadPictureHeader(kHeader, uiWidth, uiHeight, kFormat, bMipmap, uiFaces));
    EXPECT_EQ(uiWidth, 4u);
    EXPECT_TRUE(bMipmap);

    NiPointer<TestNamed> spNamed = new TestNamed;
    // The file must hold pixel data and nothing beside it at the top level. An image with a second
    // object is refused, as are a lone object of another type and bytes that aren't a scene file.
    EXPECT_EQ(ReadImage(kReader, SaveBytes({spPixels, spNamed})), nullptr);
    EXPECT_EQ(ReadImage(kReader, SaveBytes({spNamed})), nullptr);
    EXPECT_EQ(ReadImage(kReader, "not a scene file"), nullptr);

    // Asked again while it loads, the reader refuses instead of reusing its stream.
    NiStream::RegisterLoader("TestNested", &TestNested::CreateObject);
    // kReader is a local, so this pointer is valid only until the test ends; no TestNested may be
    // loaded after that.
    s_pkNestedReader = &kReader;
    s_kNestedFile = kAlone;
    s_bNestedResult = true;
    NiPointer<TestNested> spNested = new TestNested;
    std::string kNested = SaveBytes({spNested});
    // Set to true right before the read: the false expected below then proves both that LoadBinary
    // ran and that the nested read was refused.
    s_bNestedResult = true;
    ReadImage(kReader, kNested);
    EXPECT_FALSE(s_bNestedResult);
    // And it reads again once the load is over.
    EXPECT_NE(ReadImage(kReader, kAlone), nullptr);
}

TEST_F(NifImageTest, ConvertersReadFilesThroughTheirReaders)
{
    std::string kDir = ::testing::TempDir();
    std::string kTga = kDir + "zv_reader_test.tga", kNif = kDir + "zv_reader_test.nif", kBadTga = kDir + "zv_reader_bad.tga";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // anything reads it. Binary mode keeps bytes such as 10 from being translated on Windows.
    std::ofstream(kTga, std::ios::binary) << TgaHeader(2, 24, 2, 1).Raw({1, 2, 3, 4, 5, 6}).Bytes();
    std::ofstream(kBadTga, std::ios::binary) << "nonsense";
    NiPixelDataPtr spPixels = new NiPixelData(2, 2, NiPixelLayout::RGBA32);
    std::ofstream(kNif, std::ios::binary) << SaveBytes({spPixels});

    // The scene library installs the base converter: NIF images only.
    NiPictureConverter *pkBase = NiPictureConverter::GetPictureConverter();
    ASSERT_NE(pkBase, nullptr);
    EXPECT_NE(pkBase->ReadPicture(kNif.c_str(), nullptr), nullptr);
    EXPECT_EQ(pkBase->ReadPicture(kTga.c_str(), nullptr), nullptr);
    // The base converter accepts only a layout paired with itself. ConvertPixels then acts as a
    // copy: with no target it returns a new equal object, and with the source as its own target it
    // returns that object.
    EXPECT_TRUE(pkBase->CanConvertPixels(NiPixelLayout::RGB24, NiPixelLayout::RGB24));
    EXPECT_FALSE(pkBase->CanConvertPixels(NiPixelLayout::RGB24, NiPixelLayout::RGBA32));
    EXPECT_EQ(pkBase->ConvertPixels(spPixels, NiPixelLayout::RGB24, nullptr, false), nullptr);
    NiPixelDataPtr spSame = pkBase->ConvertPixels(spPixels, NiPixelLayout::RGBA32, nullptr, false);
    ASSERT_NE(spSame, nullptr);
    EXPECT_NE(spSame, spPixels);
    EXPECT_TRUE(spSame->IsEqual(spPixels));
    EXPECT_EQ(pkBase->ConvertPixels(spPixels, NiPixelLayout::RGBA32, spPixels, false), spPixels);

    NiPointer<NiStandardPictureConverter> spConverter = new NiStandardPictureConverter;
    // NIF first, then TGA, SGI, DDS, BMP.
    ASSERT_EQ(spConverter->GetReaders().size(), 5u);
    EXPECT_TRUE(spConverter->GetReaders()[0]->AcceptsFile(".nif"));
    EXPECT_TRUE(spConverter->GetReaders()[4]->AcceptsFile(".bmp"));
    NiPixelLayout kFormat;
    bool bMipmap = true;
    ui32x uiWidth = 0, uiHeight = 0;
    ASSERT_TRUE(spConverter->ReadPictureInfo(kTga.c_str(), kFormat, bMipmap, uiWidth, uiHeight));
    EXPECT_EQ(kFormat, NiPixelLayout::RGB24);
    EXPECT_EQ(uiWidth, 2u);
    NiPixelDataPtr spRead = spConverter->ReadPicture(kTga.c_str(), nullptr);
    ASSERT_NE(spRead, nullptr);
    EXPECT_EQ(LevelBytes(spRead), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_NE(spConverter->ReadPicture(kNif.c_str(), nullptr), nullptr);
    // The extension selects the TGA reader, but the content decides: eight bytes of text are too
    // short for a TGA header, so the result is null, the same as for a missing file.
    EXPECT_EQ(spConverter->ReadPicture(kBadTga.c_str(), nullptr), nullptr);
    EXPECT_EQ(spConverter->ReadPicture((kDir + "zv_missing.tga").c_str(), nullptr), nullptr);
    // A known extension isn't enough: the same ".tga" ending gives true for the file written above
    // and false for one that doesn't exist.
    EXPECT_TRUE(spConverter->IsAnImageFile(kTga.c_str()));
    EXPECT_FALSE(spConverter->IsAnImageFile((kDir + "zv_missing.tga").c_str()));
    EXPECT_FALSE(spConverter->IsAnImageFile("x.txt"));

    // A chain from files: level 1 from a 1 x 1 file.
    std::string kLevel1 = kDir + "zv_reader_level1.tga";
    std::ofstream(kLevel1, std::ios::binary) << TgaHeader(2, 24, 1, 1).Raw({7, 8, 9}).Bytes();
    // Level 0 is 2 x 1, so level 1 has to be 1 x 1: the width halves and the height stays at 1.
    // The pointers belong to the strings, which must not change while the array is in use.
    const char *apcNames[] = {kTga.c_str(), kLevel1.c_str(), ""};
    NiPixelDataPtr spChain = spConverter->ReadMipmapChain(apcNames, 2, nullptr);
    ASSERT_NE(spChain, nullptr);
    EXPECT_EQ(LevelBytes(spChain, 1), (Bytes{9, 8, 7}));
    // Offers the 2 x 1 file again where 1 x 1 is needed. One level of the wrong size makes the
    // whole chain fail.
    const char *apcMismatch[] = {kTga.c_str(), kTga.c_str(), ""};
    EXPECT_EQ(spConverter->ReadMipmapChain(apcMismatch, 2, nullptr), nullptr);

    // The subdirectory is static state shared by the whole process. It goes in between the
    // directory and the file name, and it is reset to null below so that later tests see plain
    // names again.
    NiPictureConverter::SetPlatformSubDir("DX9");
    char *pcName = NiPictureConverter::ToPlatformFileName("data\\tex\\a.tga");
    EXPECT_STREQ(pcName, "data\\tex\\DX9\\a.tga");
    // ToPlatformFileName returns an array that the caller owns, also when the name comes back
    // unchanged, so each call needs its own delete[].
    delete[] pcName;
    NiPictureConverter::SetPlatformSubDir(nullptr);
    pcName = NiPictureConverter::ToPlatformFileName("data\\tex\\a.tga");
    EXPECT_STREQ(pcName, "data\\tex\\a.tga");
    delete[] pcName;
    for (const std::string &rkFile : {kTga, kNif, kBadTga, kLevel1})
        std::remove(rkFile.c_str());
}
