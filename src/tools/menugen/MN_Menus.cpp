// menugen: the menus' script project copied from the tool's sources, the hardware mouse cursor
// and the menus' pictures drawn in code, placed into the content folder whole.
#include "tools/menugen/MN_Menus.h"
#include "tools/menugen/MN_Art.h"
#include "platform/Plat_Path.h"
#include "tools/worldgen/WG_World.h"
#include <cstdio>

#ifndef ZV_MENUGEN_SOURCES
// Used when the build does not define the macro; the path is relative, so it then resolves against
// the working directory.
#define ZV_MENUGEN_SOURCES "src/tools/menugen/scripts"
#endif

namespace
{
// Prefix that tells script names apart from drawn ones in MN_fn_bMakeFile, which cuts it off to
// find the file in the sources folder.
const char s_szScripts[] = "Sources/ZV/scripts/";
const char s_szCursor[] = "ZV_Gui/mouse/Mouse_hard.tga";
constexpr int s_iCursorSize = 32;

// A failed open returns before the clear, so the caller's bytes are then left as they were.
bool fn_bReadFile(const std::string &_roPath, std::string &_roBytes)
{
    FILE *pfFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
    if (!pfFile)
        return false;
    _roBytes.clear();
    char a4096_c[4096];
    size_t uiRead;
    while ((uiRead = std::fread(a4096_c, 1, sizeof(a4096_c), pfFile)) > 0)
        _roBytes.append(a4096_c, uiRead);
    std::fclose(pfFile);
    return true;
}

// An arrow with its tip at the top-left corner (the cursor's hot spot): white inside a black
// edge, transparent around; 32-bit TGA, top row first.
std::string fn_oCursor()
{
    // The 18 bytes are the whole TGA header; type 2 is uncompressed true colour, so the pixels
    // follow directly.
    std::string oBytes(18, '\0');
    oBytes[2] = 2;
    // Only the low bytes of width and height are set, which is enough while the size stays below
    // 256.
    oBytes[12] = char(s_iCursorSize);
    oBytes[14] = char(s_iCursorSize);
    oBytes[16] = 32;
    // 0x20 puts the first row at the top, and the 8 declares eight alpha bits per pixel.
    oBytes[17] = 0x28;
    for (int y = 0; y < s_iCursorSize; y++)
        for (int x = 0; x < s_iCursorSize; x++)
        {
            // Inside the arrow: a wedge of 20 rows, then a short tail.
            const bool bWedge = y < 20 && x <= y * 2 / 3;
            // The tail is four pixels wide and moves right one pixel every two rows: x 4 to 7 on
            // row 14, x 9 to 12 on row 25.
            const bool bTail = y >= 14 && y < 26 && x >= (y - 14) / 2 + 4 && x <= (y - 14) / 2 + 7;
            const bool bInside = bWedge || bTail;
            // Where the tail overlaps the wedge (rows 14 to 19) its own sides are not drawn, so no
            // black lines run through the white face. The wedge's edge on row 10, for example, is
            // at x 0 and x 6.
            const bool bEdge = bInside && (x == 0 || (bWedge && (x == y * 2 / 3 || y == 19)) || (bTail && !bWedge && (x == (y - 14) / 2 + 4 || x == (y - 14) / 2 + 7 || y == 25)));
            const unsigned char ucValue = bEdge ? 0 : 255;
            oBytes += char(ucValue);
            oBytes += char(ucValue);
            oBytes += char(ucValue);
            oBytes += char(bInside ? 255 : 0);
        }
    return oBytes;
}
} // namespace

// The position in this list is the index MN_fn_bWriteMenus looks names up by. A new entry also
// needs a branch in MN_fn_bMakeFile or MN_fn_bMakeArt, unless it is a script under the prefix.
const std::vector<std::string> &MN_fn_roGetFiles()
{
    static const std::vector<std::string> s_oFiles = {std::string(s_szScripts) + "da5.cnd",
                                                      std::string(s_szScripts) + "game.cnd",
                                                      std::string(s_szScripts) + "screens.cnd",
                                                      s_szCursor,
                                                      MN_g_szFontKit,
                                                      MN_g_szTextTexture,
                                                      MN_g_szTitleTexture,
                                                      MN_g_szTextIndex,
                                                      MN_g_szTitleIndex,
                                                      MN_g_szButton,
                                                      MN_g_szBackground,
                                                      MN_g_szGraphicConfig};
    return s_oFiles;
}

// Only scripts use _roSources and only glyph files use _roFont. Names that are neither the cursor
// nor a script go to MN_fn_bMakeArt, which refuses unknown ones with a reason.
bool MN_fn_bMakeFile(const std::string &_roName, const std::string &_roSources, std::string &_roBytes, std::string &_roError,
                     const std::string &_roFont)
{
    if (_roName == s_szCursor)
    {
        _roBytes = fn_oCursor();
        return true;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (_roName.rfind(s_szScripts, 0) != 0)
        return MN_fn_bMakeArt(_roName, _roFont, _roBytes, _roError);
    // sizeof counts the terminating zero, hence the minus one: "Sources/ZV/scripts/game.cnd"
    // becomes "game.cnd" under the sources folder.
    const std::string oSource = _roSources + "/" + _roName.substr(sizeof(s_szScripts) - 1);
    if (!fn_bReadFile(oSource, _roBytes))
    {
        _roError = "cannot read " + oSource;
        return false;
    }
    return true;
}

bool MN_fn_bWriteMenus(const std::string &_roContent, const std::string &_roSources, std::string &_roError, const std::string &_roFont)
{
    const std::vector<std::string> &roFiles = MN_fn_roGetFiles();
    return WG_fn_bPlaceFiles(
        _roContent, ".menugen", roFiles,
        [&](size_t _uiIndex, const std::string &_roPath) {
            std::string oBytes;
            if (!MN_fn_bMakeFile(roFiles[_uiIndex], _roSources, oBytes, _roError, _roFont))
                return false;
            FILE *pfFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
            if (!pfFile)
                return false;
            const bool bWritten = std::fwrite(oBytes.data(), 1, oBytes.size(), pfFile) == oBytes.size();
            // fclose stands first so that the file is closed even after a short write, and its
            // result counts because buffered bytes may reach the disk only then.
            return std::fclose(pfFile) == 0 && bWritten;
        },
        _roError);
}

int MN_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    std::string oOut, oSources = ZV_MENUGEN_SOURCES, oFont = MN_g_szDefaultFont;
    bool bBad = false;
    for (int i = 1; i < _iArgc && !bBad; i++)
    {
        const std::string oArg = _aszArgv[i] ? _aszArgv[i] : "";
        // An option needs a value after it, so a trailing "--out" falls through to the usage. A
        // repeated option keeps its last value.
        if ((oArg == "--out" || oArg == "--sources" || oArg == "--font") && i + 1 < _iArgc && _aszArgv[i + 1])
            (oArg == "--out" ? oOut : oArg == "--font" ? oFont : oSources) = _aszArgv[++i];
        else
            bBad = true;
    }
    // The output folder has no default; leaving it out and passing an empty one both end in the
    // usage.
    if (bBad || oOut.empty())
    {
        std::fprintf(stderr, "usage: menugen --out FOLDER [--sources FOLDER] [--font FILE]\n"
                             "  Writes the menus' scripts (from the sources folder), their font kit (rendered from the font\n"
                             "  file, DejaVu Sans by default), pictures and mouse cursor, and the graphics configuration\n"
                             "  into a content folder.\n");
        return 2;
    }
    std::string oError;
    if (!MN_fn_bWriteMenus(oOut, oSources, oError, oFont))
    {
        std::fprintf(stderr, "menugen: %s\n", oError.c_str());
        return 1;
    }
    std::printf("menugen: %zu files written into %s\n", MN_fn_roGetFiles().size(), oOut.c_str());
    return 0;
}

// The default arguments in MN_Menus.h call this, which spares that header from including MN_Art.h.
const char *MN_fn_szDefaultFont() { return MN_g_szDefaultFont; }
