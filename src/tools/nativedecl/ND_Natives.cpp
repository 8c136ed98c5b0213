// nativedecl: collects the names the program entry binds from a probe run and writes their
// declarations.
#include "tools/nativedecl/ND_Natives.h"
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Main.h"
#include "basic/Assert.h"
#include "inraceclient/InRaceClient_Library.h"
#include "data/File.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "tools/worldgen/WG_World.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace
{
// The probe: quits in its constructor, so the entry binds everything and ends at once.
const char s_szProbe[] = "extern func i32x GameManager_DoAction(..);\n"
                         "export func void DA5Constructor(i32x n, i32x h, i32x p, szx a, szx l, i32x m) { GameManager_DoAction(2); }\n";
// The blanks are part of the markers, so the name is exactly what lies between them.
const char s_szNotFound[] = "function ";
const char s_szNotFoundEnd[] = " not found";

bool fn_bWrite(const std::string &_roPath, const std::string &_roText)
{
    FILE *pfFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    if (!pfFile)
        return false;
    const bool bWritten = std::fwrite(_roText.data(), 1, _roText.size(), pfFile) == _roText.size();
    // The file is closed even after a short write, and the result of closing counts: buffered
    // bytes may reach the disk only then, so a full disk can first show here.
    return std::fclose(pfFile) == 0 && bWritten;
}
} // namespace

// Gives each repeated name once, in the order in which the repeats turn up: A, B, B, A, B gives B,
// A. The second set keeps a third occurrence from being reported again.
std::vector<std::string> ND_fn_aoFindConflicts(const std::vector<std::string> &_roNames)
{
    std::set<std::string> oSeen, oReported;
    std::vector<std::string> oConflicts;
    for (const std::string &roName : _roNames)
        if (!oSeen.insert(roName).second && oReported.insert(roName).second)
            oConflicts.push_back(roName);
    return oConflicts;
}

const char *ND_fn_szResultType(const std::string &_roName)
{
    std::string oResult, oParameters;
    // Returns literals because oResult's own text is destroyed on return. A typed result other
    // than f32x and szx counts as i32x.
    if (ND_fn_bTypedDeclaration(_roName, oResult, oParameters))
        return oResult == "f32x" ? "f32x" : oResult == "szx" ? "szx" : "i32x";
    // The race client's library knows its own result types.
    const char *szType = InRaceClient_Library::s_fn_szGetResultType(_roName.c_str());
    return szType ? szType : "i32x";
}

std::string ND_fn_oDeclarations(const std::vector<std::string> &_roNames)
{
    std::string oText = "// Written by nativedecl: every native function the program binds, in binding order,\n"
                        "// with the arguments its library gives; \"..\" takes any list, or more of the last type.\n";
    for (const std::string &roName : _roNames)
    {
        std::string oResult, oParameters;
        if (ND_fn_bTypedDeclaration(roName, oResult, oParameters))
            oText += "extern func " + oResult + " " + roName + "(" + oParameters + ");\n";
        else
            oText += std::string("extern func ") + ND_fn_szResultType(roName) + " " + roName + "(..);\n";
    }
    return oText;
}

// A native the script does not declare is reported as an assert text with its name in it. The
// probe declares a single function, so running the entry on it yields the names of the others in
// binding order. The current folder, the root folder and the debug hook belong to the whole
// process and are put back after the run. On false, _roNames may hold a partial list.
bool ND_fn_bCollectNatives(const std::string &_roContent, std::vector<std::string> &_roNames, std::string &_roError)
{
    _roNames.clear();
    std::error_code oError;
    const std::filesystem::path oTemp = Plat_fn_oMakeTempFile("nativedecl");
    // The temporary name comes as a file, which has to go before a folder can take its place.
    std::filesystem::remove(oTemp, oError);
    const std::filesystem::path oGame = oTemp / "Game", oScripts = oTemp / "Sources" / "ZV" / "scripts";
    std::filesystem::create_directories(oScripts, oError);
    // For a plain file is_directory says no without an error, so one is set by hand; the check
    // below then needs to look at one value.
    if (!oError && std::filesystem::is_directory(_roContent, oError))
        std::filesystem::copy(_roContent, oGame, std::filesystem::copy_options::recursive, oError);
    else if (!oError)
        oError = std::make_error_code(std::errc::not_a_directory);
    // The game's own scripts are left out: the probe stands in for them.
    std::error_code oIgnored;
    // Uses an error value of its own, because a successful removal would clear a copy error held
    // in oError.
    std::filesystem::remove_all(oGame / "Sources", oIgnored);
    if (oError || !fn_bWrite((oScripts / "da5.cnd").string(), s_szProbe))
    {
        _roError = "cannot lay out a game folder from " + _roContent;
        WG_fn_bRemoveTree(oTemp.string());
        return false;
    }

    std::vector<std::string> oLines;
    const std::string oBefore = Plat_fn_oGetCurrentDirectory();
    const std::string oRoot = fn_szGetRootDirectory();
    // Without the copy as the current folder the probe would not be found and the entry would
    // never end.
    if (!Plat_fn_bChangeDirectory(oGame.string().c_str()))
    {
        _roError = "cannot enter " + oGame.string();
        WG_fn_bRemoveTree(oTemp.string());
        return false;
    }
    fn_vOverrideRootDirectory(Plat_fn_oGetCurrentDirectory().c_str());
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
    fn_vAssertResetSites();
    Plat_fn_vSetDebugOutputHook([&oLines](const char *_szText) { oLines.push_back(_szText ? _szText : ""); });
    static char s_cInstance;
    const int iResult = Zvm_fn_iWinMain(reinterpret_cast<HINSTANCE>(&s_cInstance), nullptr, "-mute", 1);
    CVelkrast::s_fn_vDestroyInstance();
    // The hook writes into the local oLines, so it must be taken off before this function returns.
    Plat_fn_vSetDebugOutputHook(nullptr);
    Zvm_fn_vResetGlobals();
    fn_vOverrideRootDirectory(oRoot.c_str());
    Plat_fn_bChangeDirectory(oBefore.c_str());
    // Comes after leaving the folder, since Windows does not delete a process's current folder.
    WG_fn_bRemoveTree(oTemp.string());

    bool bProbeBound = false;
    for (const std::string &roLine : oLines)
    {
        const size_t uiStart = roLine.find(s_szNotFound);
        const size_t uiEnd = roLine.find(s_szNotFoundEnd);
        if (roLine.find("ASSERT") == std::string::npos || uiStart == std::string::npos || uiEnd == std::string::npos || uiEnd <= uiStart)
            continue;
        // In "ASSERT: function Foo_Bar not found" uiStart is 8 and uiEnd 24; the name starts at 8
        // + 9 = 17 and has 24 - 8 - 9 = 7 letters. In "function not found" the markers overlap and
        // the length wraps round, so substr takes the rest, "not found", which the check for a
        // blank drops.
        const std::string oName = roLine.substr(uiStart + std::strlen(s_szNotFound), uiEnd - uiStart - std::strlen(s_szNotFound));
        if (oName.empty() || oName.find(' ') != std::string::npos)
            continue;
        _roNames.push_back(oName);
        // The probe's one declaration is bound without a report: it goes where the game
        // manager's library binds it, before its second function.
        if (oName == "GameManager_GetMachineState" && !bProbeBound)
        {
            // The name just added is last, so end() - 1 puts the probe's function directly before
            // it. The flag allows this once and later shows that binding got this far.
            _roNames.insert(_roNames.end() - 1, "GameManager_DoAction");
            bProbeBound = true;
        }
    }
    if (iResult != 0 || _roNames.empty() || !bProbeBound)
    {
        _roError = std::string("the program entry did not run to its end with the probe script (result ") + std::to_string(iResult) + ")";
        return false;
    }
    // A name bound twice would be declared twice in the written file.
    const std::vector<std::string> oConflicts = ND_fn_aoFindConflicts(_roNames);
    if (!oConflicts.empty())
    {
        _roError = "bound by two libraries:";
        for (const std::string &roName : oConflicts)
            _roError += " " + roName;
        return false;
    }
    return true;
}

int ND_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    std::string oContent, oOut;
    for (int i = 1; i < _iArgc; i++)
    {
        const std::string oArg = _aszArgv[i] ? _aszArgv[i] : "";
        if ((oArg == "--content" || oArg == "--out") && i + 1 < _iArgc && _aszArgv[i + 1])
            (oArg == "--content" ? oContent : oOut) = _aszArgv[++i];
        else
        {
            // An empty oContent is enough to reach the usage text below, whatever oOut already
            // holds.
            oContent.clear();
            break;
        }
    }
    if (oContent.empty() || oOut.empty())
    {
        std::fprintf(stderr, "usage: nativedecl --content FOLDER --out FILE\n"
                             "  Runs the program entry on a copy of the content folder and writes the declaration of\n"
                             "  every native function it binds (natives.cnd).\n");
        return 2;
    }
    std::vector<std::string> oNames;
    std::string oError;
    if (!ND_fn_bCollectNatives(oContent, oNames, oError))
    {
        std::fprintf(stderr, "nativedecl: %s\n", oError.c_str());
        return 1;
    }
    const std::string oTemporary = oOut + ".new";
    std::error_code oFsError;
    // The text goes to a file beside the target and is then renamed over it, so a failed write
    // leaves the earlier declarations whole. The rename runs only if the write succeeded; the
    // comma then makes its error value the condition.
    if (!fn_bWrite(oTemporary, ND_fn_oDeclarations(oNames)) || (std::filesystem::rename(oTemporary, oOut, oFsError), oFsError))
    {
        std::filesystem::remove(oTemporary, oFsError);
        std::fprintf(stderr, "nativedecl: cannot write %s\n", oOut.c_str());
        return 1;
    }
    std::printf("nativedecl: %zu natives declared in %s\n", oNames.size(), oOut.c_str());
    return 0;
}
