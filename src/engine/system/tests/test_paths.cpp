// File names split and joined by the Windows rules inside fixed rooms, and the candidate
// places of a file named in a scene.
#include "engine/system/NiFilename.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Checks splitting, joining and candidate listing against literal paths and their expected text.
// Joining is tested largely as the reverse of splitting: a path taken apart must come back
// unchanged, separators included. The length tests use the largest parts that fit and others that
// are too long. The candidate tests share the process-wide default folder, so each clears it
// first, and they empty a FileSearchPath through a helper that leaves its cursor at the end until
// Reset.
TEST(NiFilename, SplitsByTheWindowsSplittersRules)
{
    struct Case
    {
        const char *pcPath, *pcDrive, *pcDir, *pcName, *pcExt;
    };
    // The rows include a drive with no separator after it, a dot inside a folder name, a name with
    // two dots, and paths that lack a name or an extension.
    const Case a_kCases[] = {
        {"Textures\\wood.dds", "", "Textures\\", "wood", ".dds"},
        {"C:\\Data\\Scenes\\rider.nif", "C:", "\\Data\\Scenes\\", "rider", ".nif"},
        {"c:rel/file.tar.gz", "c:", "rel/", "file.tar", ".gz"},
        {"Blocs/a.b/noext", "", "Blocs/a.b/", "noext", ""},
        {"dir\\", "", "dir\\", "", ""},
        {".hidden", "", "", "", ".hidden"},
        {"", "", "", "", ""},
        {"name.", "", "", "name", "."},
        {"mixed/sep\\last.x", "", "mixed/sep\\", "last", ".x"},
    };
    for (const Case &rkCase : a_kCases)
    {
        // Names the path in a failure message, since all rows share the same checks.
        SCOPED_TRACE(rkCase.pcPath);
        NiFilename kName(rkCase.pcPath);
        EXPECT_TRUE(kName.IsValid());
        EXPECT_STREQ(kName.GetDrive(), rkCase.pcDrive);
        EXPECT_STREQ(kName.GetDir(), rkCase.pcDir);
        EXPECT_STREQ(kName.GetFilename(), rkCase.pcName);
        EXPECT_STREQ(kName.GetExt(), rkCase.pcExt);
        EXPECT_STREQ(kName.GetPlatformSubDir(), "");
        char acFull[300];
        EXPECT_TRUE(kName.GetFullPath(acFull, sizeof(acFull)));
        // Holds because the directory keeps its separator and the extension its dot, so the join
        // adds neither.
        EXPECT_STREQ(acFull, rkCase.pcPath);
    }
}

TEST(NiFilename, PartsTooLongForTheirRoomAreRefused)
{
    std::string kLongName(300, 'n');
    std::string kLongDir(256, 'd'); // 256 characters and a separator need 258 bytes
    // Each room is 256 bytes with the terminator. In turn these exceed the name, the directory,
    // the extension, and, in the last path, the directory with 256 characters before its
    // terminator.
    const std::string a_kPaths[] = {kLongName + ".dds", kLongDir + "\\x.dds", "a." + std::string(300, 'e'),
                                    std::string(255, 'd') + "\\" + std::string(256, 'n')};
    for (const std::string &rkPath : a_kPaths)
    {
        NiFilename kName(rkPath.c_str());
        EXPECT_FALSE(kName.IsValid());
        EXPECT_STREQ(kName.GetDir(), "");
        EXPECT_STREQ(kName.GetFilename(), "");
    }
    // The largest parts that fit.
    std::string kFit = std::string(254, 'd') + "\\" + std::string(255, 'n') + "." + std::string(254, 'e');
    // Directory 254 + 1, name 255 and extension 1 + 254 each come to 255 characters, which fill
    // their rooms exactly. The joined path has 765, hence the large buffer below.
    NiFilename kName(kFit.c_str());
    EXPECT_TRUE(kName.IsValid());
    char acFull[1024];
    EXPECT_TRUE(kName.GetFullPath(acFull, sizeof(acFull)));
    EXPECT_EQ(std::string(acFull), kFit);
    char acSmall[32];
    EXPECT_FALSE(kName.GetFullPath(acSmall, sizeof(acSmall)));
    EXPECT_STREQ(acSmall, "");
    EXPECT_FALSE(kName.SetFilename(kLongName.c_str()));
    EXPECT_EQ(std::string(kName.GetFilename()), std::string(255, 'n')); // unchanged
}

TEST(NiFilename, PlatformSubDirectoryJoinsTheDirectory)
{
    struct Case
    {
        const char *pcPath, *pcSubDir, *pcFull;
    };
    // An added separator is a backslash even when the path uses '/', and a sub-directory that
    // already ends in one gets no second.
    const Case a_kCases[] = {
        {"Data\\tex.dds", "DX9", "Data\\DX9\\tex.dds"},
        {"Data/tex.dds", "DX9", "Data/DX9\\tex.dds"},
        {"tex.dds", "DX9", "DX9\\tex.dds"},
        {"C:tex.dds", "DX9\\", "C:DX9\\tex.dds"},
    };
    for (const Case &rkCase : a_kCases)
    {
        NiFilename kName(rkCase.pcPath);
        EXPECT_TRUE(kName.SetPlatformSubDir(rkCase.pcSubDir));
        char acFull[300];
        EXPECT_TRUE(kName.GetFullPath(acFull, sizeof(acFull)));
        EXPECT_STREQ(acFull, rkCase.pcFull);
    }
    char acPath[64];
    // Bare parts receive their colon, backslash and dot from the join.
    EXPECT_TRUE(NiFilename::MakePath(acPath, sizeof(acPath), "D", "maps", "m", "png"));
    EXPECT_STREQ(acPath, "D:maps\\m.png");
}

namespace
{
std::vector<std::string> fn_kCandidates(FileSearchPath &_rkSearch, ui32x _uiBufferSize = 260)
{
    std::vector<std::string> kAll;
    std::vector<char> kBuffer(_uiBufferSize);
    // The size passed is the buffer's real size, so a small value tests how candidates that do not
    // fit are skipped.
    while (_rkSearch.NextCandidatePath(kBuffer.data(), _uiBufferSize))
        kAll.push_back(kBuffer.data());
    return kAll;
}
} // namespace

TEST(FileSearchPath, CandidatesOfATextureBesideAScene)
{
    // Another test may have left a folder set; with none, the list ends after four candidates.
    FileSearchPath::SetDefaultFolder(nullptr);
    FileSearchPath kSearch;
    kSearch.SetSoughtName("Textures\\wood.dds");
    // The final separator matters: without it "Scenes" would be taken for a file name and dropped.
    EXPECT_TRUE(kSearch.SetReferenceFolder("C:\\Data\\Scenes\\"));
    EXPECT_EQ(fn_kCandidates(kSearch), (std::vector<std::string>{"Textures\\wood.dds", "wood.dds",
                                                                  "C:\\Data\\Scenes\\Textures\\wood.dds",
                                                                  "C:\\Data\\Scenes\\wood.dds"}));
    char acBuffer[260];
    EXPECT_FALSE(kSearch.NextCandidatePath(acBuffer, sizeof(acBuffer)));

    // With a default folder, and the reference taken from a scene file's own path.
    EXPECT_TRUE(FileSearchPath::SetDefaultFolder("Cache"));
    // Reset only rewinds the cursor; the sought name stays and need not be set again.
    kSearch.Reset();
    kSearch.SetReferenceFolder("Blocs/bank.nif");
    EXPECT_EQ(fn_kCandidates(kSearch), (std::vector<std::string>{"Textures\\wood.dds", "wood.dds",
                                                                  "Blocs/Textures\\wood.dds", "Blocs/wood.dds",
                                                                  "Cache\\wood.dds"}));
    // Empty text clears the folder for the tests that follow.
    FileSearchPath::SetDefaultFolder("");
    EXPECT_STREQ(NiDefaultSearchPath(), "");
}

TEST(FileSearchPath, NamesTooLongAreRefusedAndCandidatesNeverOverflow)
{
    FileSearchPath::SetDefaultFolder(nullptr);
    FileSearchPath kSearch;
    // 260 characters need 261 bytes, one more than PATH_SIZE; 259 is the longest name accepted.
    std::string kLong(260, 'x');
    EXPECT_FALSE(kSearch.SetSoughtName(kLong.c_str()));
    char acBuffer[260];
    // The refused name was cleared, so there is nothing to list.
    EXPECT_FALSE(kSearch.NextCandidatePath(acBuffer, sizeof(acBuffer)));
    EXPECT_TRUE(kSearch.SetSoughtName(std::string(259, 'x').c_str()));
    EXPECT_FALSE(FileSearchPath::SetDefaultFolder(kLong.c_str()));
    EXPECT_STREQ(FileSearchPath::GetDefaultFolder(), "");

    // A 16-byte buffer takes only the candidates that fit.
    kSearch.SetSoughtName("Textures\\wood.dds");
    kSearch.SetReferenceFolder("C:\\Data\\Scenes\\");
    // "Textures\wood.dds" needs 18 bytes and both paths under the reference folder need more;
    // "wood.dds" needs 9. The skipped candidates do not end the list.
    EXPECT_EQ(fn_kCandidates(kSearch, 16), (std::vector<std::string>{"wood.dds"}));
}
