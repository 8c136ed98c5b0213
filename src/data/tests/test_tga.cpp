// Tests of TGA pictures: depths and run-length data read, round trips, refusals, options, helpers.
#include "data/Pic_Tga.h"
#include "data/ChunkFile.h"
#include "data/File.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// An 18-byte header followed by the given bytes.
static std::string s_fn_oTga(ui8x _uiType, ui16x _uiWidth, ui16x _uiHeight, ui8x _uiBits, const std::string &_roBody,
                             ui8x _uiDescriptor = 0, const std::string &_roId = "")
{
    // Fields that no argument sets stay zero, so a test states just what differs from an empty
    // header.
    std::string oHeader(18, '\0');
    // The id length sits in byte 0, and the id itself goes between header and body, which is how
    // "skip me" in the depth test shifts the pixels by 7 bytes.
    oHeader[0] = (char)_roId.size();
    oHeader[2] = (char)_uiType;
    // Sizes are stored low byte first: a width of 2048 (0x0800) gives 0x00 in byte 12 and 0x08 in
    // byte 13.
    oHeader[12] = (char)_uiWidth;
    oHeader[13] = (char)(_uiWidth >> 8);
    oHeader[14] = (char)_uiHeight;
    oHeader[15] = (char)(_uiHeight >> 8);
    oHeader[16] = (char)_uiBits;
    oHeader[17] = (char)_uiDescriptor;
    // For palette pictures the body has to start with the 768 palette bytes, because nothing is
    // inserted between id and body here.
    return oHeader + _roId + _roBody;
}

// A unit given as a plain literal ends at its first zero byte, so units with such bytes need a
// std::string built with an explicit length.
static std::string s_fn_oRepeat(const std::string &_roUnit, size_t _uiCount)
{
    std::string oOut;
    for (size_t i = 0; i < _uiCount; ++i)
        oOut += _roUnit;
    return oOut;
}

class TgaTest : public TestDir
{
protected:
    // Loads under the root into a buffer of exactly the given capacity.
    bool Load(const char *_szName, std::vector<ui32x> &_roPixels, ui32x _uiMaxWidth = 8, ui32x _uiMaxHeight = 8,
              Pic_SLoadOptions *_poOptions = nullptr, i32x *_piMip = nullptr, C_File *_poMissing = nullptr)
    {
        // The marker value shows afterwards which pixels the loader left alone. The cast widens
        // the product before multiplying.
        _roPixels.assign((size_t)_uiMaxWidth * _uiMaxHeight, 0xDEADBEEFu);
        // The loader is told the same largest sizes that the buffer was made with, so a picture
        // that fits them also fits the buffer.
        return m_oTga.m_fn_bLoad(_szName, C_File_eLocation_ROOT, _roPixels.data(), _uiMaxWidth, _uiMaxHeight, false,
                                 0, _poOptions, _piMip, _poMissing);
    }
    static Pic_SLoadOptions NoOptions()
    {
        Pic_SLoadOptions oOptions = {};
        // A zero hue is a real hue, used by the recolouring test, so a zeroed struct alone would
        // not express "no recolouring"; the negative value does.
        oOptions.m_fHue = -1.0f;
        return oOptions;
    }
    Pic_CTga m_oTga;
};

TEST_F(TgaTest, EveryDepthReadsInto32BitPixels)
{
    // 256 entries of 3 bytes each. Entry 5 therefore starts at byte 15, and pixel bytes of 5 must
    // come out as 0xFF030201.
    std::string oPalette(768, '\0');
    oPalette[3 * 5] = 1, oPalette[3 * 5 + 1] = 2, oPalette[3 * 5 + 2] = 3; // entry 5: B, G, R
    // File bytes run blue, green, red, so 01 02 03 becomes 0xFF030201 with full alpha added. In 16
    // bits, FF 7F is 0x7FFF: each 5-bit channel is 31, and 31 << 3 is 0xF8. The "b16top" value
    // 0x801F has its top bit set and must still give alpha 0xFF.
    struct
    {
        const char *m_szName;
        std::string m_oFile;
        ui32x m_uiPixel;
        // The format code follows the depth: 0 for 32 bits, 1 for 24, 2 for 16 and 3 for 8.
        i32x m_iFormat;
    } a_oCases[] = {
        {"b24.tga", s_fn_oTga(2, 2, 2, 24, s_fn_oRepeat("\x01\x02\x03", 4)), 0xFF030201u, 1},
        {"b16.tga", s_fn_oTga(2, 2, 2, 16, s_fn_oRepeat(std::string("\xFF\x7F", 2), 4)), 0xFFF8F8F8u, 2},
        {"b16top.tga", s_fn_oTga(2, 2, 2, 16, s_fn_oRepeat(std::string("\x1F\x80", 2), 4)), 0xFF0000F8u, 2},
        {"b32.tga", s_fn_oTga(2, 2, 2, 32, s_fn_oRepeat("\x01\x02\x03\x80", 4)), 0x80030201u, 0},
        {"b8.tga", s_fn_oTga(1, 2, 2, 8, oPalette + s_fn_oRepeat("\x05", 4)), 0xFF030201u, 3},
        {"id.tga", s_fn_oTga(2, 2, 2, 24, s_fn_oRepeat("\x01\x02\x03", 4), 0, "skip me"), 0xFF030201u, 1},
    };
    for (auto &roCase : a_oCases)
    {
        WriteBytes(roCase.m_szName, roCase.m_oFile);
        std::vector<ui32x> oPixels;
        ASSERT_TRUE(Load(roCase.m_szName, oPixels)) << roCase.m_szName;
        for (i32x i = 0; i < 4; ++i)
            EXPECT_EQ(oPixels[(size_t)i], roCase.m_uiPixel) << roCase.m_szName;
        // The buffer holds 8 x 8 pixels but the picture 2 x 2, so the rows must be packed
        // together: indexes 0 to 3 are written and index 4 keeps the marker.
        EXPECT_EQ(oPixels[4], 0xDEADBEEFu) << "nothing written past the image";
        EXPECT_EQ(m_oTga.m_fn_iGetFormat(roCase.m_szName, C_File_eLocation_ROOT), roCase.m_iFormat);
    }
}

TEST_F(TgaTest, RunLengthDataReadsLikeThePlainPixels)
{
    std::string oPalette(768, '\0');
    // Entry 1 takes bytes 3 to 5, blue 7, green 8 and red 0, hence 0xFF000807. Entry 0 differs so
    // that a wrong index would be noticed.
    oPalette[0] = 9, oPalette[3] = 7, oPalette[4] = 8;
    // A packet byte with its high bit set starts a run, otherwise raw pixels follow; the low 7
    // bits hold the count minus one. So 0x82 repeats one pixel 3 times, 0x00 announces 1 raw
    // pixel, 0x01 announces 2, and 0x83 repeats a palette index 4 times.
    struct
    {
        const char *m_szName;
        std::string m_oFile;
        std::vector<ui32x> m_oPixels;
    } a_oCases[] = {
        // A run of 3 then 1 raw pixel, 2 x 2, true colour.
        {"r24.tga", s_fn_oTga(10, 2, 2, 24, std::string("\x82\x01\x02\x03\x00\x0A\x0B\x0C", 8)),
         {0xFF030201u, 0xFF030201u, 0xFF030201u, 0xFF0C0B0Au}},
        {"r32.tga", s_fn_oTga(10, 4, 1, 32, std::string("\x01\x01\x02\x03\x04\x05\x06\x07\x08\x81\x00\x00\x00\x00", 14)),
         {0x04030201u, 0x08070605u, 0u, 0u}},
        {"r8.tga", s_fn_oTga(9, 2, 2, 8, oPalette + std::string("\x83\x01", 2)),
         {0xFF000807u, 0xFF000807u, 0xFF000807u, 0xFF000807u}},
    };
    for (auto &roCase : a_oCases)
    {
        WriteBytes(roCase.m_szName, roCase.m_oFile);
        std::vector<ui32x> oPixels;
        ASSERT_TRUE(Load(roCase.m_szName, oPixels, 4, 4)) << roCase.m_szName;
        // The buffer has room for 16 pixels; cutting it to the picture's 4 drops the markers
        // before the whole vectors are compared.
        oPixels.resize(4);
        EXPECT_EQ(oPixels, roCase.m_oPixels) << roCase.m_szName;
    }
}

TEST_F(TgaTest, PicturesThatWouldOverrunTheBufferOrAreCutShortAreRefused)
{
    // The bodies are sized to isolate the defect where possible: 9 x 1 at 32 bits gets its full 36
    // bytes, so its width is what fails. Run 0x84 asks for 5 pixels where 4 fit, raw packet 0x01
    // for 2 where 1 fits, and 11 bytes stand where 2 x 2 at 24 bits needs 12.
    struct
    {
        const char *m_szWhat;
        std::string m_oFile;
    } a_oCases[] = {
        {"wider than the largest width", s_fn_oTga(2, 9, 1, 32, std::string(36, 'x'))},
        {"taller than the largest height", s_fn_oTga(2, 1, 9, 32, std::string(36, 'x'))},
        {"above 1024 x 1024", s_fn_oTga(2, 2048, 1024, 32, "")},
        {"a run past the image", s_fn_oTga(10, 2, 2, 24, std::string("\x84\x01\x02\x03", 4))},
        {"raw packet past the image", s_fn_oTga(10, 1, 1, 24, std::string("\x01\x01\x02\x03\x04\x05\x06", 7))},
        {"run-length data cut short", s_fn_oTga(10, 2, 2, 24, std::string("\x81\x01\x02\x03\x01\x04", 6))},
        {"pixels cut short", s_fn_oTga(2, 2, 2, 24, std::string(11, 'x'))},
        {"palette cut short", s_fn_oTga(1, 1, 1, 8, std::string(700, 'x'))},
        {"header cut short", std::string(17, '\0')},
        {"unknown depth", s_fn_oTga(2, 1, 1, 12, std::string(8, 'x'))},
    };
    for (auto &roCase : a_oCases)
    {
        // Each case overwrites the same file, so the load below has to follow its own write.
        WriteBytes("bad.tga", roCase.m_oFile);
        std::vector<ui32x> oPixels;
        EXPECT_FALSE(Load("bad.tga", oPixels, 8, 8)) << roCase.m_szWhat;
    }
    // Without largest sizes the buffer is taken as 1024 x 1024.
    WriteBytes("big.tga", s_fn_oTga(2, 1024, 1025, 32, ""));
    // The buffer has exactly the assumed default size, and the picture is one row taller than
    // that.
    std::vector<ui32x> oPixels(1024 * 1024);
    EXPECT_FALSE(m_oTga.m_fn_bLoad("big.tga", C_File_eLocation_ROOT, oPixels.data(), 0, 0, false, 0, nullptr, nullptr,
                                   nullptr));
}

TEST_F(TgaTest, SaveAndLoadRoundTripExactly)
{
    // Width and height differ so that swapping them anywhere would break the comparison.
    std::vector<ui32x> oImage(6 * 4);
    // The step changes all four bytes from one pixel to the next (0x10203040, then 0x11233547), so
    // lost alpha, swapped channels or misplaced pixels all show.
    for (size_t i = 0; i < oImage.size(); ++i)
        oImage[i] = (ui32x)(i * 0x01030507u + 0x10203040u);
    m_oTga.m_fn_vSave("round.tga", C_File_eLocation_ROOT, oImage.data(), 6, 4, 0);
    std::vector<ui32x> oBack;
    ASSERT_TRUE(Load("round.tga", oBack, 6, 4));
    EXPECT_EQ(oBack, oImage);
    // An 18-byte header plus 24 pixels of 4 bytes makes 114 bytes, with nothing appended.
    EXPECT_EQ(ReadBytes("round.tga").size(), 18u + 6 * 4 * 4);

    m_oTga.m_fn_vSaveFlipped("flipped.tga", C_File_eLocation_ROOT, oImage.data(), 6, 4, 0);
    ASSERT_TRUE(Load("flipped.tga", oBack, 6, 4));
    // Row 0 of the loaded picture must be row 3 of the source, while the order within a row is
    // unchanged.
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 6; ++x)
            EXPECT_EQ(oBack[y * 6 + x], oImage[(3 - y) * 6 + x]);

    // 16 bits: 5-6-5 values are written as 5-5-5 and read back with 3-bit shifts.
    std::vector<ui32x> oPacked(2);
    // White, then pure red, green and blue in 5-6-5. Green 0x07E0 is 63 in 6 bits, becomes 31 in 5
    // bits, and reads back as 31 << 3 = 0xF8.
    ui16x a_uiShort[4] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    // Four 16-bit pixels fill two 32-bit elements, since the save call takes its pixels through a
    // 32-bit pointer.
    memcpy(oPacked.data(), a_uiShort, sizeof(a_uiShort));
    m_oTga.m_fn_vSave("short.tga", C_File_eLocation_ROOT, oPacked.data(), 2, 2, 2);
    EXPECT_EQ(m_oTga.m_fn_iGetFormat("short.tga", C_File_eLocation_ROOT), 2);
    ASSERT_TRUE(Load("short.tga", oBack, 2, 2));
    EXPECT_EQ(oBack, std::vector<ui32x>({0xFFF8F8F8u, 0xFFF80000u, 0xFF00F800u, 0xFF0000F8u}));

    // Sizes outside 1..4096 write nothing.
    m_oTga.m_fn_vSave("none.tga", C_File_eLocation_ROOT, oImage.data(), 0, 4, 0);
    m_oTga.m_fn_vSave("none.tga", C_File_eLocation_ROOT, oImage.data(), 5000, 1, 0);
    // Both refused saves used this name, so one check covers the width of 0 and the width of 5000.
    EXPECT_FALSE(Plat_fn_bFileExists(Path("none.tga").c_str()));
}

TEST_F(TgaTest, ChunkFileCopyIsPreferredAndMipFilesAreFound)
{
    // Each source has its own colour, so the loaded pixel tells which file was read.
    ui32x uiRed = 0xFFFF0000u, uiGreen = 0xFF00FF00u, uiBlue = 0xFF0000FFu;
    m_oTga.m_fn_vSave("pic.tga", C_File_eLocation_ROOT, &uiRed, 1, 1, 0);
    m_oTga.m_fn_vSave("other_mip_2.tga", C_File_eLocation_ROOT, &uiBlue, 1, 1, 0);
    // The bytes are blue, green, red, alpha: 00 FF 00 FF is opaque green, 0xFF00FF00.
    std::string oGreen = s_fn_oTga(2, 1, 1, 32, std::string("\x00\xFF\x00\xFF", 4));
    Chk_CSave oSave;
    ASSERT_EQ(oSave.vOpenFile(Path("pic.ctz").c_str(), true, false), 0);
    // The chunk file shares the picture's base name and holds a whole TGA, header included, in
    // chunk 1.
    oSave.vOpenChunk(1);
    oSave.vWrite(oGreen.data(), (ui32x)oGreen.size());
    oSave.vCloseChunk(1);
    oSave.vCloseFile();

    std::vector<ui32x> oPixels;
    ASSERT_TRUE(Load("pic.tga", oPixels, 1, 1));
    // Green rather than red means that "pic.ctz" won over the existing "pic.tga".
    EXPECT_EQ(oPixels[0], uiGreen);

    // There is no "other.tga", only the "_mip_2" file. The level goes in as 2 and comes back as 0
    // once the load has used that file.
    i32x iMip = 2;
    ASSERT_TRUE(Load("other.tga", oPixels, 1, 1, nullptr, &iMip));
    EXPECT_EQ(oPixels[0], uiBlue);
    EXPECT_EQ(iMip, 0);
}

TEST_F(TgaTest, MissingPictureLoadsNullAndIsListed)
{
    // The picture "null.tga" in the root replaces any picture that cannot be found; its colour
    // identifies it.
    ui32x uiGrey = 0xFF808080u;
    m_oTga.m_fn_vSave("null.tga", C_File_eLocation_ROOT, &uiGrey, 1, 1, 0);
    C_File oList;
    ASSERT_EQ(oList.m_fn_iOpen("missing.txt", C_File_eMode_WRITE_TRUNC_TEXT, C_File_eLocation_ROOT), 0);
    std::vector<ui32x> oPixels;
    ASSERT_TRUE(Load("menu/absent.tga", oPixels, 1, 1, nullptr, nullptr, &oList));
    // The list is closed before its contents are read back below.
    oList.m_fn_iClose();
    EXPECT_EQ(oPixels[0], uiGrey);
    EXPECT_EQ(ReadBytes("missing.txt"), "menu/absent.tga\n");
    // Reading the header of a missing picture reads the stand-in's.
    Pic_SLoadOptions oInfo = {};
    m_oTga.m_fn_vReadInfo("menu/absent.tga", C_File_eLocation_ROOT, &oInfo);
    EXPECT_EQ(oInfo.m_uiBitsPerPixel, 32u);
    EXPECT_EQ(oInfo.m_uiWidth, 1u);
    EXPECT_EQ(oInfo.m_uiHeight, 1u);

    Plat_fn_bRemoveFile(Path("null.tga").c_str());
    EXPECT_FALSE(Load("menu/absent.tga", oPixels, 1, 1));
    EXPECT_EQ(m_oTga.m_fn_iGetFormat("absent.tga", C_File_eLocation_ROOT), 4);
    EXPECT_EQ(m_oTga.m_fn_iIsBinaryAlpha("absent.tga", C_File_eLocation_ROOT), 1);
}

TEST_F(TgaTest, OptionsHalveConvertAndReportSizes)
{
    std::vector<ui32x> oImage(16 * 8, 0xFFFFFFFFu);
    m_oTga.m_fn_vSave("white.tga", C_File_eLocation_ROOT, oImage.data(), 16, 8, 0);
    // Asking for 3 halvings gives the same 8 x 4 as asking for 1, because a height of 4 stops the
    // next step. With layout 16 two white 16-bit pixels share the first 32-bit element, so it
    // still reads 0xFFFFFFFF.
    struct
    {
        i32x m_iHalvings, m_iLayout;
        ui32x m_uiWidth, m_uiHeight, m_uiLogWidth, m_uiFirst;
    } a_oCases[] = {
        {0, 0, 16, 8, 4, 0xFFFFFFFFu},
        {1, 0, 8, 4, 3, 0xFCFCFCFCu},
        {3, 0, 8, 4, 3, 0xFCFCFCFCu}, // stops once a side is no longer above 4
        {0, 16, 16, 8, 4, 0xFFFFFFFFu},
    };
    for (auto &roCase : a_oCases)
    {
        Pic_SLoadOptions oOptions = NoOptions();
        oOptions.m_iHalvings = roCase.m_iHalvings;
        oOptions.m_iTargetLayout = roCase.m_iLayout;
        std::vector<ui32x> oPixels;
        ASSERT_TRUE(Load("white.tga", oPixels, 16, 8, &oOptions));
        EXPECT_EQ(oOptions.m_uiWidth, roCase.m_uiWidth);
        EXPECT_EQ(oOptions.m_uiHeight, roCase.m_uiHeight);
        EXPECT_EQ(oOptions.m_uiLogWidth, roCase.m_uiLogWidth);
        // The file sizes keep what the header says, while m_uiWidth and m_uiHeight follow the
        // halvings.
        EXPECT_EQ(oOptions.m_uiFileWidth, 16u);
        EXPECT_EQ(oOptions.m_uiFileHeight, 8u);
        EXPECT_EQ(oOptions.m_uiBitsPerPixel, 32u);
        EXPECT_EQ(oPixels[0], roCase.m_uiFirst);
    }

    Pic_SLoadOptions oInfo = {};
    m_oTga.m_fn_vReadInfo("white.tga", C_File_eLocation_ROOT, &oInfo);
    EXPECT_EQ(oInfo.m_uiWidth, 16u);
    EXPECT_EQ(oInfo.m_uiLogHeight, 3u);

    // Recolouring keeps alpha and takes the lightness from blue.
    std::vector<ui32x> oGrey(4, 0x40808080u);
    m_oTga.m_fn_vSave("grey.tga", C_File_eLocation_ROOT, oGrey.data(), 2, 2, 0);
    Pic_SLoadOptions oRecolour = NoOptions();
    oRecolour.m_fHue = 0.0f;
    oRecolour.m_fSaturation = 1.0f;
    oRecolour.m_fLightness = 0.0f;
    std::vector<ui32x> oPixels;
    ASSERT_TRUE(Load("grey.tga", oPixels, 2, 2, &oRecolour));
    // Blue 0x80 gives a lightness of 128 / 255 - 0.5, about 0.002, with the lightness option
    // adding 0. The top byte stays 0x40 from the source.
    EXPECT_EQ(oPixels[0], (0x40000000u | (Pic_fn_uiHSLToColor(0.0f, 128.0f / 255.0f - 0.5f, 1.0f) & 0xFFFFFFu)));
    // Alpha 0x40 is neither clear nor opaque, so the picture does not count as having binary
    // alpha; all-white has 0xFF throughout and does.
    EXPECT_EQ(m_oTga.m_fn_iIsBinaryAlpha("grey.tga", C_File_eLocation_ROOT), 0);
    EXPECT_EQ(m_oTga.m_fn_iIsBinaryAlpha("white.tga", C_File_eLocation_ROOT), 1);
}

TEST(TgaHelpers, HalvingAveragesPairsAndNeedsSidesAboveFour)
{
    std::vector<ui32x> oImage(8 * 8);
    // The left four columns are white and the right four clear, so the edge falls between two
    // averaged blocks and no result mixes both.
    for (ui32x y = 0; y < 8; ++y)
        for (ui32x x = 0; x < 8; ++x)
            oImage[y * 8 + x] = x < 4 ? 0xFFFFFFFFu : 0x00000000u;
    ui32x uiWidth = 8, uiHeight = 8;
    Pic_fn_vHalve(oImage.data(), &uiWidth, &uiHeight, false);
    EXPECT_EQ(uiWidth, 4u);
    EXPECT_EQ(uiHeight, 4u);
    // Four quarters of 255, each rounded down to 63, add up to 252.
    EXPECT_EQ(oImage[0], 0xFCFCFCFCu) << "255 and 255 average to 252";
    EXPECT_EQ(oImage[1], 0xFCFCFCFCu);
    // Column 2 of the halved picture comes from columns 4 and 5, and the rows are now packed 4
    // wide.
    EXPECT_EQ(oImage[2], 0u);

    // The border step copies the first row onto the second before averaging.
    for (bool bBorder : {false, true})
    {
        std::vector<ui32x> oEdge(8 * 8, 0u);
        for (ui32x x = 0; x < 8; ++x)
            oEdge[x] = 0x80808080u;
        // The call writes the halved sizes back, so they must be set again for each pass.
        uiWidth = uiHeight = 8;
        Pic_fn_vHalve(oEdge.data(), &uiWidth, &uiHeight, bBorder);
        // The first block holds two pixels of 0x80 and two of 0, which average to 0x40. With the
        // border step the second row is 0x80 too, and the average stays 0x80.
        EXPECT_EQ(oEdge[0], bBorder ? 0x80808080u : 0x40404040u);
    }
}

TEST(TgaHelpers, ColourArithmetic)
{
    // Channels multiply as fractions of 255: 0x80 by 0xFF stays 0x80, and green 0x80 by 0 becomes
    // 0.
    EXPECT_EQ(Pic_fn_uiModulateColor(0xFF808080u, 0x80FF00FFu), 0x80800080u);
    // Hue is in degrees and has to stay below 360; 360 itself yields black. Lightness outside 0 to
    // 1 ends at white or black.
    struct
    {
        f32x m_fHue, m_fLightness, m_fSaturation;
        ui32x m_uiColor;
    } a_oCases[] = {
        {0.0f, 0.5f, 1.0f, 0xFFFF0000u},   {120.0f, 0.5f, 1.0f, 0xFF00FF00u}, {240.0f, 0.5f, 1.0f, 0xFF0000FFu},
        {60.0f, 0.5f, 1.0f, 0xFFFFFF00u},  {0.0f, 0.5f, 0.0f, 0xFF808080u},  {0.0f, 2.0f, 1.0f, 0xFFFFFFFFu},
        {0.0f, -0.2f, 1.0f, 0xFF000000u},  {360.0f, 0.5f, 1.0f, 0xFF000000u},
    };
    for (auto &roCase : a_oCases)
        EXPECT_EQ(Pic_fn_uiHSLToColor(roCase.m_fHue, roCase.m_fLightness, roCase.m_fSaturation), roCase.m_uiColor)
            << roCase.m_fHue << " " << roCase.m_fLightness;

    ui32x a_uiPixels[3] = {0xF0E0D0C0u, 0x80FFFFFFu, 0x7F000000u};
    // Layout 4 keeps the top 4 bits of each channel, so F0 E0 D0 C0 packs to 0xFEDC. Layout 8
    // keeps 1 alpha bit and 5 bits per colour, layout 16 drops alpha for 5-6-5. In both, a pixel
    // with alpha 0x7F and black colour gives 0.
    ui16x a_uiExpected[3][3] = {{0xFEDC, 0x8FFF, 0x7000}, {0xF358, 0xFFFF, 0x0000}, {0xE698, 0xFFFF, 0x0000}};
    i32x a_iLayouts[3] = {4, 8, 16};
    for (i32x l = 0; l < 3; ++l)
    {
        // The conversion works in place, so each layout starts from a fresh copy.
        ui32x a_uiBuffer[3];
        memcpy(a_uiBuffer, a_uiPixels, sizeof(a_uiBuffer));
        Pic_fn_vConvertTo16Bits(a_uiBuffer, 3, a_iLayouts[l]);
        ui16x a_uiOut[3];
        // The three 16-bit results lie packed at the start of the buffer, in its first 6 bytes.
        memcpy(a_uiOut, a_uiBuffer, sizeof(a_uiOut));
        for (i32x i = 0; i < 3; ++i)
            EXPECT_EQ(a_uiOut[i], a_uiExpected[l][i]) << "layout " << a_iLayouts[l] << " pixel " << i;
    }
    ui16x a_uiShort[2] = {0xFFFF, 0x07E0};
    Pic_fn_v565To555(a_uiShort, 2);
    EXPECT_EQ(a_uiShort[0], 0x7FFF);
    // Green loses its lowest bit: 63 becomes 31, now in bits 5 to 9, which is 0x03E0.
    EXPECT_EQ(a_uiShort[1], 0x03E0);

    struct
    {
        ui32x m_uiValue;
        // Zero is expected to count as a power of two, and 1 << 31 is expected not to; 1 << 30 is
        // the highest bit accepted.
        bool m_bPower;
    } a_oPowers[] = {{0, true}, {1, true}, {2, true}, {3, false}, {1024, true}, {1u << 30, true}, {1u << 31, false}};
    for (auto &roCase : a_oPowers)
        EXPECT_EQ(Pic_fn_bIsPowerOf2(roCase.m_uiValue), roCase.m_bPower) << roCase.m_uiValue;
}
