// C_File on disk and in memory, the root directory and the directory and path helpers.
#include "data/File.h"
#include "data/Dat_Alloc.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include <cstdarg>
#include <cstring>
#include <cstdint>
#include <md5.h>

// Gives callers one set of calls to open, read, write and seek, whether the bytes live in a stdio
// stream or in a memory buffer that grows. m_fn_iOpen chooses the side through m_iLocation and the
// later calls branch on it, so a successful open comes first and m_fn_iClose ends the session. In
// memory, m_p_ui8Data is the buffer in use, and m_p_ui8Owned is set when the object allocated that
// buffer and must free it. The built path outlives the close, which deleting and renaming rely on.
// The free functions build directory paths and take paths apart.
const char *fn_szGetRootDirectory()
{
    return Plat_fn_szGetRootDirectory();
}

void fn_vOverrideRootDirectory(const char *_szPath)
{
    Plat_fn_vSetRootDirectory(_szPath);
}

// The length limit applies to the name by itself, before the root is put in front. A null name
// counts as empty, so with _iUnderRoot equal to 1 the result is the root plus "/". Values other
// than 1 leave the name as given. _roPath is not touched when the name is too long.
static bool s_fn_bBuildDirectoryPath(std::string &_roPath, const char *_szName, i32x _iUnderRoot)
{
    if (!_szName)
        _szName = "";
    if (strlen(_szName) >= MEM_DEF_MAXCHAR_DIR)
        return false;
    if (_iUnderRoot == 1)
        _roPath = std::string(fn_szGetRootDirectory()) + "/" + _szName;
    else
        _roPath = _szName;
    return true;
}

// Returns 0 on success and 1 on failure, the opposite sense of the platform call's bool.
i32x fn_iChangeDirectory(const char *_szName, i32x _iUnderRoot)
{
    std::string oPath;
    if (!s_fn_bBuildDirectoryPath(oPath, _szName, _iUnderRoot))
    {
        ZV_ASSERT(false, "Cannot change to this directory : Name is too long.");
        return 1;
    }
    return Plat_fn_bChangeDirectory(oPath.c_str()) ? 0 : 1;
}

i32x fn_iCreateDirectory(const char *_szName, i32x _iUnderRoot)
{
    std::string oPath;
    if (!s_fn_bBuildDirectoryPath(oPath, _szName, _iUnderRoot))
    {
        ZV_ASSERT(false, "Cannot create this directory : Name is too long.");
        return 1;
    }
    // Like _mkdir, a folder that is already there is a failure.
    if (Plat_fn_bFileExists(oPath.c_str()))
        return 1;
    return Plat_fn_bMakeDirectory(oPath.c_str()) ? 0 : 1;
}

// The empty name makes the path builder return the root itself followed by "/".
i32x fn_iChangeToRootDirectory()
{
    return fn_iChangeDirectory("", 1);
}

const char *fn_szExtractDirectory(const char *_szPath)
{
    // The result has to outlive the call, so it sits in a static string that every caller shares.
    // Copy the text before calling again, and do not call this from two threads at once.
    static std::string s_oDirectory;
    s_oDirectory.clear();
    if (!_szPath)
        return s_oDirectory.c_str();
    const char *szLast = nullptr;
    // Both kinds of separator count, and the last one of either kind wins: "data\menu/a.tga" gives
    // "data\menu/".
    for (const char *p = _szPath; *p; ++p)
        if (*p == '/' || *p == '\\')
            szLast = p;
    if (szLast)
        s_oDirectory.assign(_szPath, szLast + 1);
    return s_oDirectory.c_str();
}

// Returns a pointer into the caller's own text, so the result lives as long as the argument does.
// Null comes back as null.
const char *fn_szSkipDrive(const char *_szPath)
{
    if (!_szPath)
        return _szPath;
    size_t uiLen = strlen(_szPath);
    // The length test keeps the +3 inside the text: "C:\" has three characters and gives the empty
    // string at its terminator, while "C:\data" gives "data".
    if (uiLen > 2 && _szPath[1] == ':')
        return _szPath + 3;
    // Two equal separators in front mark a network path. The scan starts after them and stops at
    // the separator that ends the server name, so "\\server\share" gives "share". Without a
    // further separator the path is returned whole.
    if (uiLen > 3 && _szPath[0] == _szPath[1] && (_szPath[0] == '/' || _szPath[0] == '\\'))
    {
        for (const char *p = _szPath + 2; *p; ++p)
            if (*p == '/' || *p == '\\')
                return p + 1;
    }
    return _szPath;
}

// Null marks a mode outside the enum, which m_fn_iOpen turns into an open error before it touches
// the disk.
static const char *s_fn_szCMode(i32x _iMode)
{
    switch (_iMode)
    {
    case C_File_eMode_WRITE_TRUNC_TEXT: return "w+";
    case C_File_eMode_WRITE_APPEND_TEXT: return "a+";
    case C_File_eMode_READ_TEXT: return "r";
    case C_File_eMode_WRITE_TRUNC_BINARY: return "wb+";
    case C_File_eMode_WRITE_APPEND_BINARY: return "ab+";
    case C_File_eMode_READ_BINARY: return "rb";
    default: return nullptr;
    }
}

static bool s_fn_bEndsWithSeparator(const std::string &_roText)
{
    return !_roText.empty() && (_roText.back() == '/' || _roText.back() == '\\');
}

C_File::C_File(Mem_CBlock *_poMemoryBlock)
    : m_iLocation(C_File_eLocation_AS_GIVEN), m_oFile(nullptr), m_iMode(0), m_bIsOpened(0), m_iCapacity(0),
      m_iSize(0), m_p_ui8Data(nullptr), m_p_ui8Owned(nullptr), m_iPosition(0), m_poMemoryBlock(_poMemoryBlock)
{
}

// A stream that is still open is reported and then closed so that the handle is not lost. A memory
// file may be destroyed without a close: its own allocation is released here, and a buffer
// supplied by the caller is left alone.
C_File::~C_File()
{
    if (m_oFile)
    {
        ZV_ASSERT(false, "File has not been closed.");
        fclose(m_oFile);
        m_oFile = nullptr;
    }
    if (m_p_ui8Owned)
        Dat_fn_vFree(m_poMemoryBlock, m_p_ui8Owned);
}

// Checks the arguments before changing the object, so a call refused for its name, its directory
// or an already open file leaves the earlier path and location in place. The path is then built as
// root, directory and name, and the location decides between an empty memory file and a stdio
// stream.
i32x C_File::m_fn_iOpen(const char *_szName, i32x _iMode, i32x _iLocation, const char *_szDirectory)
{
    if (m_bIsOpened)
    {
        ZV_ASSERT(false, "File already opened.");
        return C_File_eError_OPEN;
    }
    if (!_szName)
    {
        ZV_ASSERT(false, "Cannot open a file with a NULL name.");
        return C_File_eError_OPEN;
    }
    if (!_szName[0])
    {
        ZV_ASSERT(false, "Cannot open file. EMPTY name.");
        return C_File_eError_OPEN;
    }
    if (strlen(_szName) >= FILE_DEF_MAXCHAR_FILE)
    {
        ZV_ASSERT(false, "Cannot open file. Name is too long.");
        return C_File_eError_OPEN;
    }
    if (_szDirectory && strlen(_szDirectory) >= MEM_DEF_MAXCHAR_DIR)
    {
        ZV_ASSERT(false, "Directory is too long");
        return C_File_eError_OPEN;
    }

    // An unknown location value is treated as AS_GIVEN, so the later tests have three cases to
    // deal with.
    m_iLocation = (_iLocation == C_File_eLocation_ROOT || _iLocation == C_File_eLocation_MEMORY) ? _iLocation
                                                                                              : C_File_eLocation_AS_GIVEN;
    m_oFullPath.clear();
    if (m_iLocation == C_File_eLocation_ROOT)
    {
        m_oFullPath = fn_szGetRootDirectory();
        if (!s_fn_bEndsWithSeparator(m_oFullPath))
            m_oFullPath += "/";
    }
    // A directory of one character, such as "." or "/", adds nothing. With the root "/game", the
    // directory "menu" and the name "a.txt", the path becomes "/game/menu/a.txt".
    if (_szDirectory && strlen(_szDirectory) > 1)
    {
        m_oFullPath += _szDirectory;
        if (!s_fn_bEndsWithSeparator(m_oFullPath))
            m_oFullPath += "/";
    }
    m_oFullPath += _szName;
    m_iMode = (ui8x)_iMode;

    // A memory file starts with no buffer at all. m_fn_poSetMemory can supply one, otherwise the
    // first write allocates it. The mode is not checked on this side.
    if (m_iLocation == C_File_eLocation_MEMORY)
    {
        m_iCapacity = 0;
        m_iSize = 0;
        m_p_ui8Data = nullptr;
        m_p_ui8Owned = nullptr;
        m_iPosition = 0;
    }
    else
    {
        const char *szMode = s_fn_szCMode(_iMode);
        if (!szMode)
        {
            ZV_ASSERT(false, "Incorrect file opening mode.");
            return C_File_eError_OPEN;
        }
        m_oFile = Plat_fn_pfOpen(m_oFullPath.c_str(), szMode);
        if (!m_oFile)
            return C_File_eError_OPEN;
    }
    // Set last, so a failed open leaves the object closed and m_fn_iOpen can be tried again.
    m_bIsOpened = 1;
    return C_File_eError_OK;
}

i32x C_File::m_fn_iClose()
{
    if (!m_bIsOpened)
    {
        ZV_ASSERT(false, fn_szFormat("Cannot close a file that has not been opened:%s.", m_oFullPath.c_str()));
        return C_File_eError_NOT_OPENED;
    }
    m_bIsOpened = 0;
    if (m_iLocation == C_File_eLocation_MEMORY)
    {
        if (m_p_ui8Owned)
            Dat_fn_vFree(m_poMemoryBlock, m_p_ui8Owned);
        m_p_ui8Owned = nullptr;
        m_p_ui8Data = nullptr;
        m_iCapacity = 0;
        m_iSize = 0;
        m_iPosition = 0;
        return C_File_eError_OK;
    }
    // The member is cleared before fclose because the stream is gone afterwards even if closing
    // fails, and the destructor must not close it a second time.
    FILE *pFile = m_oFile;
    m_oFile = nullptr;
    return (pFile && fclose(pFile) == 0) ? C_File_eError_OK : C_File_eError_NOT_OPENED;
}

i32x C_File::m_fn_iRead(void *_pDestination, i32x _iSize, i32x _iCount)
{
    if (!m_bIsOpened)
    {
        ZV_ASSERT(false, fn_szFormat("Cannot read in a file that has not been opened:%s.", m_oFullPath.c_str()));
        return 0;
    }
    if (_iSize <= 0 || _iCount <= 0)
        return 0;
    if (m_iLocation == C_File_eLocation_MEMORY)
    {
        // The product is formed in 64 bits because two large 32-bit factors would overflow. With
        // 100 bytes stored and the position at 90, a request for 4 items of 8 bytes wants 32 but
        // gets the 10 that are left, so the last item may be partial.
        i64x llWanted = (i64x)_iSize * _iCount;
        i64x llLeft = (i64x)m_iSize - m_iPosition;
        i32x iN = (i32x)(llWanted < llLeft ? llWanted : llLeft);
        if (iN <= 0)
            return 0;
        if (_pDestination)
            memcpy(_pDestination, m_p_ui8Data + m_iPosition, (size_t)iN);
        m_iPosition += iN;
        return iN;
    }
    if (!_pDestination)
    {
        // Skipping moves the stream without reading. fseek may go beyond the end of the file, so
        // the returned count does not prove that those bytes exist. Distances above INT32_MAX are
        // refused because long can be 32 bits wide.
        i64x llSkip = (i64x)_iSize * _iCount;
        if (llSkip > INT32_MAX || fseek(m_oFile, (long)llSkip, SEEK_CUR) != 0)
            return 0;
        return _iCount;
    }
    return (i32x)fread(_pDestination, (size_t)_iSize, (size_t)_iCount, m_oFile);
}

// Makes room for _llNeeded bytes in total, not for that many more. On failure the old buffer, size
// and capacity are unchanged, so the contents written so far survive.
bool C_File::m_fn_bReserve(i64x _llNeeded)
{
    if (_llNeeded == 0 || (_llNeeded <= m_iCapacity && m_p_ui8Data))
        return true;
    i64x llCapacity = (i64x)m_iCapacity * 2;
    // Doubling keeps the number of reallocations low when many small writes follow each other.
    // From an empty file, a need of 20000 bytes goes 8192, 16384, 32768. A doubled capacity above
    // INT32_MAX is refused because m_iCapacity could not hold it.
    if (llCapacity < 8192)
        llCapacity = 8192;
    while (llCapacity < _llNeeded)
        llCapacity *= 2;
    if (llCapacity > INT32_MAX)
        return false;
    ui8x *pNew;
    if (m_p_ui8Owned)
        pNew = (ui8x *)Dat_fn_pRealloc(m_poMemoryBlock, m_p_ui8Owned, (size_t)llCapacity);
    else
    {
        // The data was the caller's buffer: it stays theirs, the file continues in a copy.
        pNew = (ui8x *)Dat_fn_pAlloc(m_poMemoryBlock, (size_t)llCapacity);
        if (pNew && m_p_ui8Data && m_iSize > 0)
            memcpy(pNew, m_p_ui8Data, (size_t)m_iSize);
    }
    if (!pNew)
        return false;
    // Both pointers must change together: the old address may be invalid after the reallocation,
    // and m_p_ui8Owned is the one that m_fn_iClose frees.
    m_p_ui8Owned = pNew;
    m_p_ui8Data = pNew;
    m_iCapacity = (i32x)llCapacity;
    return true;
}

i32x C_File::m_fn_iWrite(const void *_pData, i32x _iSize, i32x _iCount)
{
    if (!m_bIsOpened)
    {
        ZV_ASSERT(false, fn_szFormat("Cannot write in a file that has not been opened:%s.", m_oFullPath.c_str()));
        return 0;
    }
    if (_iSize <= 0 || _iCount <= 0 || !_pData)
        return 0;
    if (m_iLocation == C_File_eLocation_MEMORY)
    {
        i64x llBytes = (i64x)_iSize * _iCount;
        // The end is checked in 64 bits before anything is copied, so a memory write either
        // happens in full or leaves the file as it was.
        i64x llEnd = (i64x)m_iPosition + llBytes;
        if (llEnd > INT32_MAX || !m_fn_bReserve(llEnd))
        {
            ZV_ASSERT(false, "Error while writing in file.");
            return 0;
        }
        memcpy(m_p_ui8Data + m_iPosition, _pData, (size_t)llBytes);
        m_iPosition = (i32x)llEnd;
        // Overwriting in the middle keeps the size, and the file grows when the write ends beyond
        // it. At size 100, writing 20 bytes at position 90 gives size 110.
        if (m_iSize < m_iPosition)
            m_iSize = m_iPosition;
        return (i32x)llBytes;
    }
    size_t uiWritten = fwrite(_pData, (size_t)_iSize, (size_t)_iCount, m_oFile);
    ZV_ASSERT(uiWritten == (size_t)_iCount, "Error while writing in file.");
    return (i32x)uiWritten;
}

i32x C_File::m_fn_iSeek(i32x _iOffset, i32x _iOrigin)
{
    if (!m_bIsOpened)
    {
        ZV_ASSERT(false, fn_szFormat("Cannot seek in a file that has not been opened:%s.", m_oFullPath.c_str()));
        return -1;
    }
    if (m_iLocation == C_File_eLocation_MEMORY)
    {
        // Origin 1 is the current position, 2 is the end, and other values mean the start. The
        // target is clamped to the stored bytes: with size 100 and position 90, moving by +20 from
        // the current position ends at 100. This keeps the position within the buffer for reads
        // and writes.
        i64x llBase = _iOrigin == 1 ? m_iPosition : _iOrigin == 2 ? m_iSize : 0;
        i64x llNew = llBase + _iOffset;
        if (llNew < 0)
            llNew = 0;
        if (llNew > m_iSize)
            llNew = m_iSize;
        m_iPosition = (i32x)llNew;
        return 0;
    }
    int iWhence = _iOrigin == 1 ? SEEK_CUR : _iOrigin == 2 ? SEEK_END : SEEK_SET;
    i32x iResult = fseek(m_oFile, _iOffset, iWhence);
    ZV_ASSERT(iResult == 0, "Error while seeking in file.");
    return iResult;
}

// Asking for the size moves the position: a memory file is left at its end and a disk file at its
// start. Save m_fn_iTell first if the position matters.
i32x C_File::m_fn_iGetSize()
{
    if (!m_bIsOpened)
        return 0;
    if (m_iLocation == C_File_eLocation_MEMORY)
    {
        m_iPosition = m_iSize;
        return m_iSize;
    }
    fseek(m_oFile, 0, SEEK_END);
    long lSize = ftell(m_oFile);
    fseek(m_oFile, 0, SEEK_SET);
    return lSize < 0 ? 0 : (lSize > INT32_MAX ? INT32_MAX : (i32x)lSize);
}

i32x C_File::m_fn_iTell() const
{
    if (!m_bIsOpened)
        return 0;
    if (m_iLocation == C_File_eLocation_MEMORY)
        return m_iPosition;
    long lPos = ftell(m_oFile);
    return lPos < 0 ? 0 : (i32x)lPos;
}

// Works on an open memory file and does nothing otherwise. The caller's buffer is used in place,
// so it must stay alive until the close or until another buffer takes over. Writes that fit change
// the caller's bytes directly, and a write beyond its size moves the file to an owned copy.
void C_File::m_fn_poSetMemory(void *_pBuffer, i32x _iSize)
{
    if (!m_bIsOpened || m_iLocation != C_File_eLocation_MEMORY)
        return;
    if (m_p_ui8Owned)
        Dat_fn_vFree(m_poMemoryBlock, m_p_ui8Owned);
    m_p_ui8Owned = nullptr;
    m_p_ui8Data = (ui8x *)_pBuffer;
    // A null buffer or a size that is not positive gives an empty file. Otherwise the whole buffer
    // counts as content, not just as room to write.
    m_iCapacity = _pBuffer && _iSize > 0 ? _iSize : 0;
    m_iSize = m_iCapacity;
    m_iPosition = 0;
}

void C_File::m_fn_vWriteString(const char *_szText)
{
    if (!m_bIsOpened || !_szText)
        return;
    if (!m_oFile || (m_iMode != C_File_eMode_WRITE_TRUNC_TEXT && m_iMode != C_File_eMode_WRITE_APPEND_TEXT))
    {
        ZV_ASSERT(false, fn_szFormat("Cannot write a line in a file that has not been opened in text mode: %s.",
                                     m_oFullPath.c_str()));
        return;
    }
    fputs(_szText, m_oFile);
}

// Formats first and then passes the finished text on, so the text-mode check of m_fn_vWriteString
// applies here too, and a percent sign in the result is not interpreted again.
void C_File::m_fn_vPrintf(const char *_szFormat, ...)
{
    if (!m_bIsOpened || !_szFormat)
        return;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    const char *szText = fn_szVFormat(_szFormat, oArgs);
    va_end(oArgs);
    m_fn_vWriteString(szText);
}

i32x C_File::m_fn_iReadLineCommon(char *_szBuffer, bool _bSkipComments, const char *_szTrim)
{
    // The range test relies on the three text modes being numbered 1 to 3 without a gap.
    if (!m_bIsOpened || !m_oFile || m_iMode < C_File_eMode_WRITE_TRUNC_TEXT || m_iMode > C_File_eMode_READ_TEXT ||
        !_szBuffer)
    {
        ZV_ASSERT(false, fn_szFormat("Cannot read a line from a file that has not been opened in text mode:%s.",
                                     m_oFullPath.c_str()));
        if (_szBuffer)
            _szBuffer[0] = 0;
        return C_File_eError_NOT_OPENED;
    }
    for (;;)
    {
        // fgets stores at most FILE_DEF_MAXCHAR_LINE - 1 characters and a terminator, so a longer
        // line arrives in pieces over several calls. At the end the buffer is made empty, so the
        // caller finds no stale text.
        if (!fgets(_szBuffer, FILE_DEF_MAXCHAR_LINE, m_oFile))
        {
            _szBuffer[0] = 0;
            return C_File_eError_EOF;
        }
        if (_bSkipComments && (_szBuffer[0] == ';' || (_szBuffer[0] == '/' && _szBuffer[1] == '/')))
            continue;
        size_t uiLen = strlen(_szBuffer);
        // Trims from the end backwards, so characters from the set stay when they are inside the
        // line. The length test must come first, for an empty line has no last character.
        while (uiLen > 0 && strchr(_szTrim, _szBuffer[uiLen - 1]))
            _szBuffer[--uiLen] = 0;
        return C_File_eError_OK;
    }
}

i32x C_File::m_fn_iReadLine(char *_szBuffer)
{
    // Backspace, tab, line feed and carriage return are cut, but spaces at the end stay. The final
    // 0 ends the set for strchr.
    static const char s_a_cTrim[] = {8, 9, 10, 13, 0};
    return m_fn_iReadLineCommon(_szBuffer, true, s_a_cTrim);
}

i32x C_File::m_fn_iReadRawLine(char *_szBuffer)
{
    // Tabs stay here, unlike in m_fn_iReadLine, and comment lines are delivered too.
    static const char s_a_cTrim[] = {8, 10, 13, 0};
    return m_fn_iReadLineCommon(_szBuffer, false, s_a_cTrim);
}

// Returns 1 for success, not a C_File_eError value. The path is the one built by the last
// m_fn_iOpen.
i32x C_File::m_fn_iDelete()
{
    if (m_oFile)
    {
        ZV_ASSERT(false, fn_szFormat("Cannot delete an opened file:%s.", m_oFullPath.c_str()));
        return 0;
    }
    return Plat_fn_bRemoveFile(m_oFullPath.c_str()) ? 1 : 0;
}

// Returns 1 for success and 0 for failure. The new name is used as given, with no root or
// directory added, and renaming to the identical path succeeds without touching the disk.
i32x C_File::m_fn_iRename(const char *_szNewName, i32x _iReplace)
{
    if (m_oFile)
    {
        ZV_ASSERT(false, "on ne peut pas renommer un fichier ouvert");
        return 0;
    }
    if (!_szNewName)
        return 0;
    if (m_oFullPath == _szNewName)
        return 1;
    if (_iReplace == 1)
    {
        // The old target is removed if it can be opened for reading. If the removal fails, the
        // existence check below still finds the file and the rename is refused.
        if (FILE *pExisting = Plat_fn_pfOpen(_szNewName, "rb"))
        {
            fclose(pExisting);
            Plat_fn_bRemoveFile(_szNewName);
        }
    }
    // A move never overwrites: an existing target makes it fail.
    if (Plat_fn_bFileExists(_szNewName))
        return 0;
    return Plat_fn_bRenameFile(m_oFullPath.c_str(), _szNewName) ? 1 : 0;
}

void C_File::m_fn_vGetMD5(char *_szOut)
{
    if (!_szOut)
        return;
    MD5_CTX oContext;
    MD5Init(&oContext);
    ui8x a_ui8Piece[1024];
    if (m_bIsOpened)
    {
        i32x iN;
        // An item size of 1 makes the result a byte count for disk and memory files alike. Reading
        // consumes the file, so the position ends up at its end. A file that is not open gives the
        // digest of an empty input.
        while ((iN = m_fn_iRead(a_ui8Piece, 1, sizeof(a_ui8Piece))) > 0)
            MD5Update(&oContext, a_ui8Piece, (size_t)iN);
    }
    ui8x a_ui8Digest[16];
    MD5Final(a_ui8Digest, &oContext);
    // Each step writes two digits and a terminator, and the next step overwrites that terminator.
    // The last one lands at index 32, so _szOut needs 33 bytes.
    for (i32x i = 0; i < 16; ++i)
        snprintf(_szOut + 2 * i, 3, "%02x", a_ui8Digest[i]);
}
