// menugen: the menus' content of the sample game, the same bytes on every run: the script
// project of the menus ("Sources/ZV/scripts/", copied from this tool's sources beside it), the
// hardware mouse cursor ("ZV_Gui/mouse/Mouse_hard.tga"), the font kit and pictures the menus
// draw (MN_Art.h) and "GraphicConfig.xml".
#pragma once
#include <string>
#include <vector>

// The TrueType font the glyphs are rendered from unless the command line names another.
const char *MN_fn_szDefaultFont();

// The files menugen writes, relative to the content folder.
const std::vector<std::string> &MN_fn_roGetFiles();

// The bytes of one of those files; false with the reason when its source cannot be read.
bool MN_fn_bMakeFile(const std::string &_roName, const std::string &_roSources, std::string &_roBytes, std::string &_roError,
                     const std::string &_roFont = MN_fn_szDefaultFont());

// Writes every file into the content folder (through a temporary folder, each then renamed
// into place); false with the reason.
bool MN_fn_bWriteMenus(const std::string &_roContent, const std::string &_roSources, std::string &_roError,
                       const std::string &_roFont = MN_fn_szDefaultFont());

// The program: "--out FOLDER [--sources FOLDER] [--font FILE]"; 0 when written, 1 on failure, 2 (after the
// usage) for a bad command line.
int MN_fn_iMain(int _iArgc, const char *const *_aszArgv);
