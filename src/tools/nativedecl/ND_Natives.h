// nativedecl: the script declarations of every native function the program's start-up binds,
// written as "natives.cnd" (one "extern func" per name, in binding order), which the game's
// root script includes so that each bound name is declared once.
#pragma once
#include <string>
#include <vector>

// The names the program entry binds, in order: the entry runs once, headless and muted, on a
// temporary copy of the content folder with a script that declares no native and quits at
// once, and every binding it reports as undeclared is one name. False with the reason when
// the entry cannot run or a name is bound twice (the names are in the reason).
bool ND_fn_bCollectNatives(const std::string &_roContent, std::vector<std::string> &_roNames, std::string &_roError);

// The names bound more than once, each once, in order of their second binding.
std::vector<std::string> ND_fn_aoFindConflicts(const std::vector<std::string> &_roNames);

// The script result type of a native ("i32x", "f32x" or "szx").
const char *ND_fn_szResultType(const std::string &_roName);

// The typed declaration of a native whose library gives its argument list: result type and
// parameters ("i32x sprite, szx text"; ".." ends a list that takes more). False for the others,
// which are declared "(..)".
bool ND_fn_bTypedDeclaration(const std::string &_roName, std::string &_roResult, std::string &_roParameters);
// Every name with a typed declaration.
std::vector<std::string> ND_fn_aoTypedNames();

// The text of "natives.cnd" for the names.
std::string ND_fn_oDeclarations(const std::vector<std::string> &_roNames);

// The program: "--content FOLDER --out FILE"; 0 when written, 1 when the collection or the
// write failed, 2 (after the usage) for a bad command line.
int ND_fn_iMain(int _iArgc, const char *const *_aszArgv);
