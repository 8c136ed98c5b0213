// Tests of the scripts' file library, run through compiled scripts inside a temporary folder
// that is both the current and the root directory: text and binary round trips, buffers,
// MD5 digests, folders, renames and deletes, file lists, last-write dates, and handles that
// name nothing.
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "memory/Mem_Block.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_FileLib.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StdLib.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>
#include <utime.h>
#include <vector>

namespace
{
// Compile puts these declarations in front of each test's script, so all of them can call the
// library without repeating them. A function not listed here has to be declared by the script
// itself, as the long-line test does for strlen. Lines in a compile error are counted from the
// start of this text, not from the start of the test's own script.
const char *const s_szPrelude = R"(
extern func i32x mkdir(szx p, i32x r);
extern func i32x fopen(szx n, i32x m, i32x l);
extern func i32x fclose(i32x f);
extern func i32x fdelete(szx n);
extern func i32x fread(i32x f, i32x b, i32x s, i32x c);
extern func i32x fwrite(i32x f, i32x b, i32x s, i32x c);
extern func i32x fseek(i32x f, i32x o, i32x w);
extern func i32x frename(szx a, szx b);
extern func szx fileGetMD5(szx n, i32x l);
extern func i32x fwriteline(i32x f, szx t);
extern func szx freadline(i32x f);
extern func i32x CreateFileBuf(i32x s);
extern func i32x DeleteFileBuf(i32x b);
extern func szx GetStringFromBuf(i32x b);
extern func i32x FileIterator_Constructor(szx p);
extern func i32x FileIterator_Constructor_Ext(szx p, i32x k);
extern func void FileIterator_Destructor(i32x i);
extern func i32x FileIterator_GetNumFile(i32x i);
extern func szx FileIterator_GetFile(i32x i, i32x n);
extern func i32x FileIterator_FindFile(i32x i, szx m);
extern func void File_GetLastWriteTimeInMinutes(szx n, i32x d[]);
extern func szx ptoszx(i32x p);
extern func szx itoa(i32x v);
)";

// The type goes in front of the value, so a comparison fails when a function returns the right
// digits with the wrong type: the integer 0, the text "0" and no result at all become three
// different strings.
std::string Describe(const Net_CArgument &_roArg)
{
    switch (_roArg.GetType())
    {
    case i32t:
        return "int " + std::to_string(_roArg.m_i32Value);
    case szt:
        return std::string("string \"") + _roArg.m_fn_szPeekText() + "\"";
    case eNoType:
        return "none";
    default:
        return "tag " + std::to_string(_roArg.GetType());
    }
}
std::string S(const std::string &_roText) { return "string \"" + _roText + "\""; }
std::string I(i32x _iValue) { return "int " + std::to_string(_iValue); }

Net_CArgument Int(i32x _iValue)
{
    Net_CArgument oArg;
    oArg.Set_i32Value(_iValue);
    return oArg;
}

// A temporary folder that is the current and the root directory while the test runs.
class FileLib : public testing::Test
{
protected:
    // Both old directories are read before anything is changed, because TearDown needs them. If
    // the directory change fails, ASSERT_TRUE leaves SetUp, the test body is skipped and TearDown
    // still runs with valid saved values.
    void SetUp() override
    {
        m_oOldDirectory = Plat_fn_oGetCurrentDirectory();
        m_oOldRoot = fn_szGetRootDirectory();
        ASSERT_TRUE(Plat_fn_bChangeDirectory(m_oFolder.m_fn_roGet().c_str()));
        fn_vOverrideRootDirectory(m_oFolder.m_fn_roGet().c_str());
    }
    void TearDown() override
    {
        // The libraries go before the parser, since both were constructed with a pointer to it.
        // The members are destroyed only after TearDown, so the process has already left the
        // folder when the destructor of m_oFolder runs.
        m_poLibrary.reset();
        m_poStandard.reset();
        m_poParser.reset();
        fn_vOverrideRootDirectory(m_oOldRoot.c_str());
        Plat_fn_bChangeDirectory(m_oOldDirectory.c_str());
    }

    // Compiles the functions after the library's declarations and binds both libraries.
    void Compile(const std::string &_roSource)
    {
        // The old libraries still point at the old parser, which the assignment below destroys, so
        // they must be gone first when a test compiles twice.
        m_poLibrary.reset();
        m_poStandard.reset();
        m_poParser = std::make_unique<VM_CParser>();
        m_poParser->m_fn_vSetSizes(0x8000, 0x400, 1024);
        std::string oSource = std::string(s_szPrelude) + _roSource;
        // ASSERT_TRUE returns from the enclosing function, which therefore has to be void. The
        // parser's own error text is added to the failure message.
        ASSERT_TRUE(m_poParser->m_fn_bCompileText("filelib.cnd", oSource.data(), oSource.size()))
            << m_poParser->m_fn_szGetLastError();
        m_poStandard = std::make_unique<VM_CStandardLibrary>(m_poParser.get());
        m_poLibrary = std::make_unique<VM_CStdio>(m_poParser.get(), &m_oBlock);
    }
    // The arguments are taken by value because the call wants a pointer to modifiable arguments,
    // and this copy can be changed without touching the caller's. The return value of
    // m_fn_iCallFunction is ignored: tests judge only what arrives in oResult.
    std::string Call(const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        Net_CArgument oResult;
        m_poParser->m_fn_iCallFunction(_szName, (ui32x)_aoArgs.size(), _aoArgs.data(), &oResult);
        return Describe(oResult);
    }
    // Reads the integer without looking at the type tag, so it fits only script functions that
    // return i32x. Use Call where the type matters.
    i32x CallInt(const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        Net_CArgument oResult;
        m_poParser->m_fn_iCallFunction(_szName, (ui32x)_aoArgs.size(), _aoArgs.data(), &oResult);
        return oResult.m_i32Value;
    }
    // Test files are prepared with plain C calls rather than with the library under test, so an
    // error in the library's writing cannot hide one in its reading. Binary mode stores "\n" as a
    // single byte on every platform.
    void WriteFile(const std::string &_roName, const std::string &_roText)
    {
        FILE *pfFile = Plat_fn_pfOpen(m_oFolder.m_fn_oPath(_roName).c_str(), "wb");
        ASSERT_NE(pfFile, nullptr) << _roName;
        fwrite(_roText.data(), 1, _roText.size(), pfFile);
        fclose(pfFile);
    }
    // Looks at the disk by full path, independently of the script library, so results the scripts
    // report can be checked against what is really there.
    std::string ReadFile(const std::string &_roName) { return Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath(_roName)); }
    bool Exists(const std::string &_roName) { return Plat_fn_bFileExists(m_oFolder.m_fn_oPath(_roName).c_str()); }

    Test_CTempFolder m_oFolder;
    // Declared before the pointers because members are destroyed in reverse order: the library,
    // which receives the address of this block, goes first, and the parser outlives both
    // libraries.
    Mem_CBlock m_oBlock{MEM_eBlockMode_WithFree, 0x200000, "StdioLib block"};
    std::unique_ptr<VM_CParser> m_poParser;
    std::unique_ptr<VM_CStandardLibrary> m_poStandard;
    std::unique_ptr<VM_CStdio> m_poLibrary;
    std::string m_oOldDirectory;
    std::string m_oOldRoot;
};
} // namespace

TEST_F(FileLib, TextLinesRoundTripWithCommentsSkippedAndLineEndsRemoved)
{
    // fwriteline adds no line end of its own, so one call can write two lines, and "appended" ends
    // the file without one. Reopening with mode 2 keeps the earlier text and writes after it.
    Compile(R"(
export func void write(szx name) {
    var i32x h;
    h = fopen(name, 1, 0);
    fwriteline(h, "first line\n");
    fwriteline(h, "; a comment\n// another\n");
    fwriteline(h, "100%% sure %d %s\t\n");
    fclose(h);
    h = fopen(name, 2, 0);
    fwriteline(h, "appended");
    fclose(h);
}
export func szx read(szx name) {
    var i32x h; var szx r;
    h = fopen(name, 3, 0);
    r = freadline(h) + "|" + freadline(h) + "|" + freadline(h) + "|" + freadline(h) + "|";
    fclose(h);
    return r;
}
)");
    Call("write", {[] { Net_CArgument a; a.Set_szValue("notes.txt"); return a; }()});
    // The doubled percent sign of the script reaches the file as a single one, while %d and %s
    // stay as they are: the text is not filled in like a format with arguments.
    EXPECT_EQ(ReadFile("notes.txt"), "first line\n; a comment\n// another\n100% sure %d %s\t\nappended");
    Net_CArgument oName;
    oName.Set_szValue("notes.txt");
    // The file has five lines but only three are returned: the ";" and "//" lines are skipped, and
    // the tab before the line end is removed as well. The fourth read finds the end of the file
    // and gives an empty text, hence the two bars at the end.
    EXPECT_EQ(Call("read", {oName}), S("first line|100% sure %d %s|appended||"));
    EXPECT_EQ(m_poLibrary->m_fn_uiGetLiveObjectCount(), 0u);
}

TEST_F(FileLib, ALineLongerThan255CharactersComesBackCut)
{
    // Of the 600 characters the first 255 are returned and the other 345 are dropped. They do not
    // come back as further lines: the second read already gives "next".
    WriteFile("long.txt", std::string(600, 'L') + "\nnext\n");
    Compile(R"(
extern func i32x strlen(szx t);
export func szx f() {
    var i32x h; var szx r;
    h = fopen("long.txt", 3, 0);
    r = freadline(h);
    r = itoa(strlen(r)) + ":" + freadline(h);
    fclose(h);
    return r;
}
)");
    EXPECT_EQ(Call("f"), S("255:next"));
}

TEST_F(FileLib, BytesRoundTripThroughBuffersDiskAndMemoryFiles)
{
    WriteFile("abc.txt", "abc");
    // The buffer is filled from disk, written to a second file and then to a memory file. Seeking
    // the memory file to offset 1 leaves two of its three bytes to read, although eight are asked
    // for.
    Compile(R"(
export func szx f() {
    var i32x h; var i32x b; var i32x m; var i32x back; var szx r;
    b = CreateFileBuf(4);
    h = fopen("abc.txt", 6, 0);
    r = itoa(fread(h, b, 1, 4)) + ":" + GetStringFromBuf(b) + ":" + ptoszx(b);
    fclose(h);
    h = fopen("copy.bin", 4, 0);
    r = r + ":" + itoa(fwrite(h, b, 1, 3));
    fclose(h);
    r = r + ":" + fileGetMD5("copy.bin", 0) + ":" + fileGetMD5("copy.bin", 1) + ":" + fileGetMD5("missing.bin", 0);
    m = fopen("in memory", 4, 2);
    r = r + ":" + itoa(fwrite(m, b, 1, 3));
    fseek(m, 1, 0);
    back = CreateFileBuf(8);
    r = r + ":" + itoa(fread(m, back, 1, 8)) + ":" + GetStringFromBuf(back);
    fclose(m);
    DeleteFileBuf(b);
    DeleteFileBuf(back);
    return r;
}
)");
    // In order: 3 bytes read, the buffer's text through both functions, 3 bytes written, the MD5
    // of "abc" for either value of the last argument, an empty digest for the missing file, 3
    // bytes written to memory, then 2 read back as "bc".
    EXPECT_EQ(Call("f"), S("3:abc:abc:3:900150983cd24fb0d6963f7d28e17f72:900150983cd24fb0d6963f7d28e17f72::3:2:bc"));
    EXPECT_EQ(ReadFile("copy.bin"), "abc");
    EXPECT_EQ(m_poLibrary->m_fn_uiGetLiveObjectCount(), 0u);
}

TEST_F(FileLib, TransfersLargerThanTheBufferAreRefused)
{
    WriteFile("data.bin", std::string(100, 'd'));
    // The script packs both results into one number, the read count times 1000 plus the write
    // count. Ten items of 4 bytes moved both ways give 10 * 1000 + 10 = 10010, which also shows
    // that items are counted, not bytes.
    Compile(R"(
export func i32x f(i32x bytes, i32x size, i32x count) {
    var i32x h; var i32x b; var i32x n;
    b = CreateFileBuf(bytes);
    h = fopen("data.bin", 6, 0);
    n = fread(h, b, size, count);
    fclose(h);
    h = fopen("out.bin", 4, 0);
    n = n * 1000 + fwrite(h, b, size, count);
    fclose(h);
    DeleteFileBuf(b);
    return n;
}
)");
    struct
    {
        // The third case multiplies to 2^32, which would wrap to 0 in 32 bits and seem to fit the
        // 40-byte buffer. The negative size also moves nothing, but is expected to do so without a
        // report.
        i32x m_iBytes, m_iSize, m_iCount, m_iExpected;
        bool m_bReports;
    } aCases[] = {
        {40, 4, 10, 10010, false}, // exactly the buffer
        {39, 4, 10, 0, true},      // one byte short: nothing moves
        {40, 0x10000, 0x10000, 0, true}, // a product beyond 32 bits is no smaller
        {40, -4, 10, 0, false},
    };
    for (const auto &roCase : aCases)
    {
        // The report counter keeps running across cases, so only its rise during this call is
        // compared. The test does not ask for an exact number, as the read and the write are both
        // refused in such a case.
        ui32x uiReports = fn_uiAssertGetReportCount();
        EXPECT_EQ(CallInt("f", {Int(roCase.m_iBytes), Int(roCase.m_iSize), Int(roCase.m_iCount)}), roCase.m_iExpected)
            << roCase.m_iBytes << " " << roCase.m_iSize << " " << roCase.m_iCount;
        EXPECT_EQ(fn_uiAssertGetReportCount() > uiReports, roCase.m_bReports) << roCase.m_iBytes;
    }
}

TEST_F(FileLib, HandlesThatNameNoObjectOfTheirKindGiveNeutralResults)
{
    WriteFile("keep.txt", "kept\n");
    // Each call gets a handle that is zero, already closed, of another kind, or unknown to the
    // library. The file w is still open when DeleteFileBuf is tried on it, and the line written
    // afterwards proves that the wrong call did not close it.
    Compile(R"(
export func szx f(i32x foreign) {
    var i32x h; var i32x b; var i32x it; var i32x w; var szx r;
    r = itoa(fopen("missing.txt", 3, 0)) + ":" + itoa(fclose(0));
    h = fopen("keep.txt", 3, 0);
    fclose(h);
    r = r + ":" + itoa(fseek(h, 0, 0)) + ":" + freadline(h) + ":" + itoa(fclose(h));
    b = CreateFileBuf(8);
    r = r + ":" + itoa(fread(h, b, 1, 4)) + ":" + itoa(fseek(b, 0, 0)) + ":" + itoa(fseek(foreign, 0, 0));
    w = fopen("w.txt", 1, 0);
    DeleteFileBuf(w);
    fwriteline(w, "still open");
    fclose(w);
    fwriteline(b, "not a file");
    DeleteFileBuf(b);
    r = r + ":" + GetStringFromBuf(b) + ":" + GetStringFromBuf(0) + ":" + ptoszx(b) + ":" + ptoszx(12345);
    DeleteFileBuf(0);
    FileIterator_Destructor(0);
    FileIterator_Destructor(w);
    r = r + ":" + itoa(FileIterator_GetNumFile(0)) + ":" + FileIterator_GetFile(h, 0) + ":";
    r = r + itoa(FileIterator_FindFile(b, "900150983cd24fb0d6963f7d28e17f72"));
    return r;
}
)");
    // A live handle of the file kind that this library never handed out.
    i32x iObject = 0;
    // The handle refers to a local variable, so it must be released before iObject goes out of
    // scope. The library does not own it and would not release it.
    ui32x uiForeign = Handle_fn_uiCreate(&iObject, Handle_eKind_File);
    // The neutral result depends on the function: 0 for opening, closing, reading and counting, -1
    // for seeking and searching, and an empty text for functions that return text. Empty texts
    // leave neighbouring colons, so the five in a row enclose four of them.
    EXPECT_EQ(Call("f", {Int((i32x)uiForeign)}), S("0:0:-1::0:0:-1:-1:::::0::-1"));
    Handle_fn_bRelease(uiForeign);
    EXPECT_EQ(ReadFile("w.txt"), "still open");
    EXPECT_EQ(m_poLibrary->m_fn_uiGetLiveObjectCount(), 0u);
}

TEST_F(FileLib, FoldersAreCreatedAndFilesRenamedAndDeleted)
{
    WriteFile("old.txt", "old content");
    WriteFile("taken.txt", "taken content");
    WriteFile("victim.txt", "x");
    Compile(R"(
export func szx f() {
    var szx r;
    r = itoa(mkdir("made", 0)) + itoa(mkdir("made", 0)) + itoa(mkdir("rooted", 1));
    frename("old.txt", "taken.txt");
    frename("nothing.txt", "never.txt");
    r = r + ":" + itoa(fdelete("victim.txt")) + itoa(fdelete("victim.txt"));
    return r;
}
)");
    // Creating "made" a second time gives 0, as does deleting "victim.txt" once it is gone. The
    // calls around them give 1, which makes "101" and "10".
    EXPECT_EQ(Call("f"), S("101:10"));
    EXPECT_TRUE(Plat_fn_bIsDirectory(m_oFolder.m_fn_oPath("made").c_str()));
    EXPECT_TRUE(Plat_fn_bIsDirectory(m_oFolder.m_fn_oPath("rooted").c_str()));
    EXPECT_FALSE(Exists("old.txt"));
    // Renaming onto an existing name replaces that file, so "taken content" is gone. Renaming a
    // missing file creates nothing.
    EXPECT_EQ(ReadFile("taken.txt"), "old content");
    EXPECT_FALSE(Exists("never.txt"));
    EXPECT_FALSE(Exists("victim.txt"));
}

TEST_F(FileLib, FileListsAreSortedFilteredByKindAndSearchedByDigest)
{
    ASSERT_TRUE(Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("list").c_str()));
    ASSERT_TRUE(Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("list/Sub").c_str()));
    ASSERT_TRUE(Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("list/other").c_str()));
    WriteFile("list/b.txt", "second file");
    WriteFile("list/A.txt", "abc");
    WriteFile("list/c.dat", "abc");
    WriteFile("list/Sub/d.txt", "deep");
    // After the loop, names asks for the entry one past the last. It must be an empty text, so
    // each expected list ends right after its final comma.
    Compile(R"(
export func szx names(szx pattern, i32x kind) {
    var i32x it; var i32x i = 0; var szx r;
    r = "";
    it = FileIterator_Constructor_Ext(pattern, kind);
    while (i < FileIterator_GetNumFile(it)) { r = r + FileIterator_GetFile(it, i) + ","; i = i + 1; }
    r = r + FileIterator_GetFile(it, i);
    FileIterator_Destructor(it);
    return r;
}
export func i32x find(szx digest) {
    var i32x it; var i32x n;
    it = FileIterator_Constructor("list/*.txt");
    n = FileIterator_FindFile(it, digest);
    FileIterator_Destructor(it);
    return n;
}
export func i32x gone() {
    var i32x it;
    it = FileIterator_Constructor("list/*.txt");
    FileIterator_Destructor(it);
    return FileIterator_GetNumFile(it);
}
)");
    auto fn_oText = [](const char *_szText) {
        Net_CArgument oArg;
        oArg.Set_szValue(_szText);
        return oArg;
    };
    EXPECT_EQ(Call("names", {fn_oText("list/*.txt"), Int(0)}), S("A.txt,b.txt,"));
    // A pattern may use a backslash as its separator; the C++ literal holds one backslash.
    EXPECT_EQ(Call("names", {fn_oText("list\\*.*"), Int(0)}), S("A.txt,b.txt,c.dat,"));
    // Kind 1 lists folders only, without "." and "..". Sorting ignores case: by byte value the
    // capital S of "Sub" would come before "other".
    EXPECT_EQ(Call("names", {fn_oText("list/*"), Int(1)}), S("other,Sub,"));
    // Kind 2 also descends into subfolders: d.txt comes from list/Sub and is listed by its bare
    // name, without the folder.
    EXPECT_EQ(Call("names", {fn_oText("list/*.txt"), Int(2)}), S("A.txt,b.txt,d.txt,"));
    // The result is a position in the sorted list, counted from 0. A.txt is at 0, so b.txt gives
    // 1.
    EXPECT_EQ(Call("find", {fn_oText("c855014a7bcf8d02b795b7eb0ef7cc0a")}), I(1));
    EXPECT_EQ(Call("find", {fn_oText("00000000000000000000000000000000")}), I(-1));
    // Not 32 characters: reported, and no result at all.
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(Call("find", {fn_oText("c855014a7bcf8d02b795b7eb0ef7cc0")}), "none");
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // The script uses the list's handle after destroying it; the count is then 0, as for a list
    // that never existed.
    EXPECT_EQ(Call("gone"), I(0));
    EXPECT_EQ(m_poLibrary->m_fn_uiGetLiveObjectCount(), 0u);
}

TEST_F(FileLib, LastWriteTimeFillsTheDateSlotsInUtc)
{
    WriteFile("dated.txt", "x");
    struct utimbuf oTimes = {1131374120, 1131374120}; // 7 Nov 2005, 14:35:20 UTC
    // The time is set after the file is written, because writing would replace it with the current
    // one.
    ASSERT_EQ(utime(m_oFolder.m_fn_oPath("dated.txt").c_str(), &oTimes), 0);
    // Every slot starts at -1, so a slot the library did not fill can be told from one it set.
    Compile(R"(
export func szx f(szx name, i32x size) {
    var i32x d[]; var i32x i = 0; var szx r;
    r = "";
    d = new i32x[size];
    while (i < size) { d[i] = 0 - 1; i = i + 1; }
    File_GetLastWriteTimeInMinutes(name, d);
    i = 0;
    while (i < size) { r = r + itoa(d[i]) + " "; i = i + 1; }
    return r;
}
)");
    auto fn_oText = [](const char *_szText) {
        Net_CArgument oArg;
        oArg.Set_szValue(_szText);
        return oArg;
    };
    // The slots are day, month counted from 1, year, hour and minute. The 20 seconds are dropped,
    // and the sixth slot keeps its -1 because only five values are written.
    EXPECT_EQ(Call("f", {fn_oText("dated.txt"), Int(6)}), S("7 11 2005 14 35 -1 "));
    // The name is matched without regard to case, and the next check shows that a wildcard pattern
    // finds the file too.
    EXPECT_EQ(Call("f", {fn_oText("DATED.TXT"), Int(5)}), S("7 11 2005 14 35 "));
    EXPECT_EQ(Call("f", {fn_oText("dat*.txt"), Int(5)}), S("7 11 2005 14 35 "));
    // An object of two values receives only two; a missing file leaves the slots alone.
    EXPECT_EQ(Call("f", {fn_oText("dated.txt"), Int(2)}), S("7 11 "));
    EXPECT_EQ(Call("f", {fn_oText("nothing.txt"), Int(5)}), S("-1 -1 -1 -1 -1 "));
}

TEST_F(FileLib, ObjectsLeftOpenAreFreedWithTheLibrary)
{
    Compile(R"(
export func i32x f() {
    var i32x h; var i32x b; var i32x it;
    h = fopen("left.txt", 1, 0);
    fwriteline(h, "unflushed");
    b = CreateFileBuf(16);
    it = FileIterator_Constructor("*.txt");
    return h;
}
)");
    // Counted after Compile, so that the difference holds only what the script creates: one file,
    // one buffer and one file list.
    ui32x uiHandlesBefore = Handle_fn_uiGetLiveCount();
    i32x iFile = CallInt("f");
    EXPECT_EQ(m_poLibrary->m_fn_uiGetLiveObjectCount(), 3u);
    EXPECT_EQ(Handle_fn_uiGetLiveCount(), uiHandlesBefore + 3);
    // Destroying the library must release the handles and also close the file properly: the text
    // read back below was written but never followed by an fclose in the script.
    m_poLibrary.reset();
    EXPECT_EQ(Handle_fn_uiGetLiveCount(), uiHandlesBefore);
    // The number the script still holds no longer leads to an object once the library is gone.
    EXPECT_EQ(Handle_fn_pGet((ui32x)iFile, Handle_eKind_File), nullptr);
    EXPECT_EQ(ReadFile("left.txt"), "unflushed");
}

TEST_F(FileLib, MisusesAreReportedWithTheGameTexts)
{
    WriteFile("four.bin", "abcd");
    WriteFile("old.txt", "old");
    // Each run opens valid objects, commits the one misuse chosen by which, and then cleans up.
    // The script therefore has to continue after a report, which the live object count at the end
    // confirms.
    Compile(R"(
export func void f(i32x which) {
    var i32x h; var i32x b; var i32x it;
    h = fopen("four.bin", 6, 0);
    b = CreateFileBuf(4);
    it = FileIterator_Constructor("*.bin");
    if (which == 0) fread(0, b, 1, 4);
    if (which == 1) fwrite(h, 0, 1, 4);
    if (which == 2) fread(h, b, 1, 5);
    if (which == 3) fseek(0, 0, 0);
    if (which == 4) fwriteline(0, "x");
    if (which == 5) freadline(0);
    if (which == 6) CreateFileBuf(0);
    if (which == 7) DeleteFileBuf(0);
    if (which == 8) GetStringFromBuf(0);
    if (which == 9) FileIterator_FindFile(it, "abc%s");
    if (which == 10) frename("old.txt", "no/such/folder/new.txt");
    FileIterator_Destructor(it);
    DeleteFileBuf(b);
    fclose(h);
}
)");
    // The position in this table is the value of which, so both must be extended together. The
    // texts are compared letter for letter, so their spelling has to stay as the library writes
    // it. In entry 9 the "%s" of the script's argument must come out unchanged, not be read as a
    // format.
    const char *const a_szReports[] = {
        "File not opened.", "Buffer not allocated.", "Stdio error : FILEBUFFER too small.", "File not opened.",
        "File not opened.", "File not opened.",      "Bad parameter.",                       "Bad parameter.",
        "Bad parameter.",   "not a md5 code :abc%s", "impossible de renommer ce ficher",
    };
    // The log gets a folder of its own, so its files do not mix with those the scripts work on.
    Test_CTempFolder oLogFolder;
    for (i32x iWhich = 0; iWhich < (i32x)(sizeof(a_szReports) / sizeof(a_szReports[0])); ++iWhich)
    {
        std::string oText;
        Log::m_fn_vOpen(oLogFolder.m_fn_oPath("filelib").c_str(), 0, 1);
        Plat_fn_vSetDebugOutputHook([&oText](const char *_szText) { oText += _szText; });
        Call("f", {Int(iWhich)});
        // The hook refers to oText, which ends with this pass of the loop, so it is removed before
        // then.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
        // Searches for the text instead of comparing the whole output, which may hold more than
        // the report.
        EXPECT_NE(oText.find(std::string("ASSERT ! ") + a_szReports[iWhich]), std::string::npos)
            << iWhich << "\n" << oText;
    }
    // The last misuse renames into a folder that does not exist; the source file must survive the
    // failed attempt.
    EXPECT_TRUE(Exists("old.txt"));
    EXPECT_EQ(m_poLibrary->m_fn_uiGetLiveObjectCount(), 0u);
}

TEST_F(FileLib, RenamingAFileOntoAnotherSpellingOfItsNameKeepsIt)
{
    WriteFile("same.txt", "kept content");
    ASSERT_TRUE(Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("sub").c_str()));
    WriteFile("sub/inner.txt", "inner content");
    Compile(R"(
export func void f(szx a, szx b) { frename(a, b); }
)");
    auto fn_oText = [](const char *_szText) {
        Net_CArgument oArg;
        oArg.Set_szValue(_szText);
        return oArg;
    };
    // Since frename replaces an existing target, clearing the target first would destroy the
    // source when both names mean one file. The pairs reach the same file through "./", another
    // case, the identical name, a detour over "..", and a backslash.
    const char *const a2_szPairs[][2] = {
        {"same.txt", "./same.txt"}, {"same.txt", "SAME.TXT"}, {"same.txt", "same.txt"},
        {"./same.txt", "sub/../same.txt"}, {"sub\\inner.txt", "SUB/Inner.txt"},
    };
    for (const auto &ra_szPair : a2_szPairs)
    {
        Call("f", {fn_oText(ra_szPair[0]), fn_oText(ra_szPair[1])});
        // Both files are checked after each pair under their original spelling, so a rename that
        // merely changed the case would also be noticed where file names are case-sensitive.
        EXPECT_EQ(ReadFile("same.txt"), "kept content") << ra_szPair[0] << " -> " << ra_szPair[1];
        EXPECT_EQ(ReadFile("sub/inner.txt"), "inner content") << ra_szPair[0] << " -> " << ra_szPair[1];
    }
}
