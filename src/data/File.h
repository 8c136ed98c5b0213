// The plain file layer: C_File over stdio (disk) or a growable buffer (memory), the
// program's root directory and the directory and path helpers relative to it.
#pragma once
#include "platform/Types.h"
#include <cstdio>
#include <string>

class Mem_CBlock;

#define MEM_DEF_MAXCHAR_DIR 1024
#define FILE_DEF_MAXCHAR_FILE 1024
#define FILE_DEF_MAXCHAR_LINE 1024

enum C_File_eMode
{
    C_File_eMode_WRITE_TRUNC_TEXT = 1,    // "w+"
    C_File_eMode_WRITE_APPEND_TEXT = 2,   // "a+"
    C_File_eMode_READ_TEXT = 3,           // "r"
    C_File_eMode_WRITE_TRUNC_BINARY = 4,  // "wb+"
    C_File_eMode_WRITE_APPEND_BINARY = 5, // "ab+"
    C_File_eMode_READ_BINARY = 6          // "rb"
};

enum C_File_eError
{
    C_File_eError_OK = 0,
    C_File_eError_OPEN = 1,       // the file could not be opened
    C_File_eError_NOT_OPENED = 2, // not open, or close failed
    C_File_eError_EOF = 3         // end of file while reading lines
};

enum C_File_eLocation
{
    C_File_eLocation_AS_GIVEN = 0, // relative to the current directory, or absolute
    C_File_eLocation_ROOT = 1,     // under the program's root directory
    C_File_eLocation_MEMORY = 2    // a memory file
};

// The program's root directory (Plat_fn_szGetRootDirectory): captured at start-up, it never
// follows later directory changes. The memory summary uses the same one.
const char *fn_szGetRootDirectory();
// Tests only: the root is otherwise the start-up directory, which a test must not write into.
void fn_vOverrideRootDirectory(const char *_szPath);

i32x fn_iChangeDirectory(const char *_szName, i32x _iUnderRoot);
i32x fn_iCreateDirectory(const char *_szName, i32x _iUnderRoot);
i32x fn_iChangeToRootDirectory();
// Folder part of the path, up to and including its last separator ("" without one).
// The text lives until the next call.
const char *fn_szExtractDirectory(const char *_szPath);
// The path without "X:\" or without "\\server\" in front.
const char *fn_szSkipDrive(const char *_szPath);

class C_File
{
public:
    explicit C_File(Mem_CBlock *_poMemoryBlock = nullptr);
    ~C_File();
    C_File(const C_File &) = delete;
    C_File &operator=(const C_File &) = delete;

    i32x m_fn_iOpen(const char *_szName, i32x _iMode, i32x _iLocation, const char *_szDirectory = nullptr);
    i32x m_fn_iClose();
    // Disk files count items; memory files count bytes. A null destination skips.
    i32x m_fn_iRead(void *_pDestination, i32x _iSize, i32x _iCount);
    i32x m_fn_iWrite(const void *_pData, i32x _iSize, i32x _iCount);
    i32x m_fn_iSeek(i32x _iOffset, i32x _iOrigin);
    i32x m_fn_iGetSize();
    i32x m_fn_iTell() const;
    void m_fn_poSetMemory(void *_pBuffer, i32x _iSize);
    void *m_fn_poGetData() const { return m_p_ui8Data; }
    bool m_fn_bIsOpened() const { return m_bIsOpened != 0; }
    bool m_fn_bIsMemory() const { return m_iLocation == C_File_eLocation_MEMORY; }
    i32x m_fn_iGetMemoryCapacity() const { return m_iCapacity; }
    const char *m_fn_szGetFullPath() const { return m_oFullPath.c_str(); }

    void m_fn_vPrintf(const char *_szFormat, ...) __attribute__((format(printf, 2, 3)));
    void m_fn_vWriteString(const char *_szText);
    // _szBuffer holds at least FILE_DEF_MAXCHAR_LINE bytes.
    i32x m_fn_iReadLine(char *_szBuffer);
    i32x m_fn_iReadRawLine(char *_szBuffer);

    i32x m_fn_iDelete();
    i32x m_fn_iRename(const char *_szNewName, i32x _iReplace);
    // MD5 of the bytes from the position to the end: 32 lower-case hex digits and a NUL.
    void m_fn_vGetMD5(char *_szOut);

private:
    bool m_fn_bReserve(i64x _llNeeded);
    i32x m_fn_iReadLineCommon(char *_szBuffer, bool _bSkipComments, const char *_szTrim);

    i32x m_iLocation;
    FILE *m_oFile;
    ui8x m_iMode;
    std::string m_oFullPath;
    i32x m_bIsOpened;
    i32x m_iCapacity;
    i32x m_iSize;
    ui8x *m_p_ui8Data;
    ui8x *m_p_ui8Owned;
    i32x m_iPosition;
    Mem_CBlock *m_poMemoryBlock;
};
