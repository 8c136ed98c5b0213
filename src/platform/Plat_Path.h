// The one path and file layer. Paths are written as the game writes them ('\' or '/',
// any case): '\' becomes '/', and a component that does not exist with the exact case
// takes the first case-insensitive match in its folder. Text-mode reads drop the '\r'
// of "\r\n"; writes never add one.
#pragma once
#include "platform/Types.h"
#include <cstdio>
#include <string>
#include <vector>

std::string Plat_fn_oResolvePath(const char *_szPath);

// fopen with the C run-time's mode letters ("r", "rb", "w+", "at", ...). Without 'b',
// reading is text mode. The path is resolved first.
FILE *Plat_fn_pfOpen(const char *_szPath, const char *_szMode);
// Tests only: the disk holds _llBytes more bytes. Files opened for writing through
// Plat_fn_pfOpen while a limit is set fail their writes past it as a full disk does
// (ENOSPC, seen by fwrite, fflush or fclose); a negative value lifts the limit.
void Plat_fn_vSetWriteLimit(i64x _llBytes);
// The bytes still allowed (negative: no limit).
i64x Plat_fn_llGetWriteLimit();

// The program's one root directory: the current directory when the program started, unless
// set to another (a test's own folder). Every layer that places files "under the root"
// reads it here. A null, empty or overlong path leaves it unchanged.
enum : ui32x
{
    PLAT_C_uiMaxRootDirectory = 1024
};
const char *Plat_fn_szGetRootDirectory();
void Plat_fn_vSetRootDirectory(const char *_szPath);

bool Plat_fn_bFileExists(const char *_szPath);      // a file or a folder
bool Plat_fn_bIsDirectory(const char *_szPath);
i64x Plat_fn_llGetFileSize(const char *_szPath);    // -1 when missing
bool Plat_fn_bMakeDirectory(const char *_szPath);   // one level; true when it exists after
bool Plat_fn_bMakeDirectories(const char *_szPath); // every missing level
bool Plat_fn_bRemoveDirectory(const char *_szPath); // empty folder only
bool Plat_fn_bChangeDirectory(const char *_szPath);
std::string Plat_fn_oGetCurrentDirectory();
bool Plat_fn_bRemoveFile(const char *_szPath);
// Replaces the target when it exists (atomic on one file system).
bool Plat_fn_bRenameFile(const char *_szOld, const char *_szNew);
bool Plat_fn_bIsReadOnly(const char *_szPath);
bool Plat_fn_bSetReadOnly(const char *_szPath, bool _bReadOnly);

struct Plat_SDirEntry
{
    std::string m_oName;
    bool m_bIsDirectory;
    i64x m_llSize;
    i64x m_llModifyTime; // seconds since 1970
};
// Entries of a folder, "." and ".." left out, sorted by name for a stable order.
bool Plat_fn_bListDirectory(const char *_szPath, std::vector<Plat_SDirEntry> &_roEntries);

// The system's temporary folder, and a new empty file in it whose name no other
// process holds ("<folder>/<prefix>XXXXXX"); "" on failure.
std::string Plat_fn_oGetTempDirectory();
std::string Plat_fn_oMakeTempFile(const char *_szPrefix);

// 64-bit calendar time (seconds since 1970-01-01 UTC). Tests may fix the clock; a negative
// value gives the system's clock back.
i64x Plat_fn_llTime64();
void Plat_fn_vSetTime64(i64x _llNow);
// A file's modification time in seconds since 1970; false when it cannot be examined.
bool Plat_fn_bGetModifyTime(const char *_szPath, i64x &_rllTime);
bool Plat_fn_bSetModifyTime(const char *_szPath, i64x _llTime);
// The absolute form of a path ('\' or '/'), "." and ".." folded, relative paths taken from the
// current directory; "" for a null or empty path.
std::string Plat_fn_oGetFullPath(const char *_szPath);
// Names (not paths) of the files of a folder whose names match a pattern of '*' and '?', given
// as "<folder>\<pattern>"; folders are left out; sorted. False when the folder cannot be read.
bool Plat_fn_bFindFiles(const char *_szPattern, std::vector<std::string> &_roNames);
// fwrite that reports the bytes written. Tests may inject a short write: the next call writes
// at most _llBytes bytes (negative: no injection).
size_t Plat_fn_uiWriteFile(FILE *_pfFile, const void *_pData, size_t _uiBytes);
void Plat_fn_vInjectShortWrite(i64x _llBytes);
// Sets the end of an open file at _llLength; a longer file gets its blocks reserved on disk
// (posix_fallocate), so that a full disk shows now rather than on a later write. False when the
// length cannot be set or the space cannot be reserved.
bool Plat_fn_bSetFileEnd(FILE *_pfFile, i64x _llLength);
// Bytes the file really holds on disk (a sparse file holds fewer than its length); -1 when missing.
i64x Plat_fn_llGetAllocatedSize(const char *_szPath);
