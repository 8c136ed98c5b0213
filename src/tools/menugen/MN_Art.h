// What the menus draw, made by menugen: the font kit (glyphs of DejaVu Sans rendered through
// FreeType into a TGA, an MSH material kit whose every animation is one font map, and a ".def"
// index per map), the button and background pictures, and the graphics configuration file.
#pragma once
#include <string>
#include <vector>

// The font kit's files, relative to the content folder.
extern const char *const MN_g_szFontKit;     // the MSH material kit: maps "text" and "title"
extern const char *const MN_g_szTextTexture; // the glyphs of the map "text"
extern const char *const MN_g_szTitleTexture;
extern const char *const MN_g_szTextIndex;   // ".def": line n is the character of area n
extern const char *const MN_g_szTitleIndex;
extern const char *const MN_g_szButton;
extern const char *const MN_g_szBackground;
extern const char *const MN_g_szGraphicConfig;

// The characters of each map in area order: the Windows-1252 text of the sample world (space
// first, so that characters the index leaves out, line breaks included, take the space's area).
std::string MN_fn_oTextCharacters();
std::string MN_fn_oTitleCharacters();

// One of the art files above; false with the reason (the font that cannot be read, say).
bool MN_fn_bMakeArt(const std::string &_roName, const std::string &_roFont, std::string &_roBytes, std::string &_roError);

// The font menugen renders unless told otherwise.
extern const char *const MN_g_szDefaultFont;
