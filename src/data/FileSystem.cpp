// Buffered disk files for the data loaders, the data folder, listings and text helpers.
#include "data/FileSystem.h"
#include "data/FileIterator.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cctype>
#include <cstring>

// Puts one buffer between callers and a stdio stream, and offers helpers for data paths, folder
// listings and text. Load or LoadEx opens the file and sizes the buffer, then ReadBuffer or
// WriteBuffer moves bytes through it, depending on FILE_READ in m_eMode. When reading, m_uiFill
// counts the bytes fetched and m_uiPosition those already handed out; when writing, m_uiFill
// counts the bytes waiting for Flush. The stdio position therefore differs from the caller's, and
// Seek and Tell correct for that. A failed flush clears m_bGood, after which reads, writes and
// seeks are refused.
CFileDisk::CFileDisk()
    : m_p_ui8Buffer(nullptr), m_uiCapacity(0), m_uiDataSize(0), m_uiFill(0), m_uiPosition(0), m_eMode(0),
      m_bGood(false), m_pFile(nullptr)
{
}

CFileDisk::~CFileDisk()
{
    Close();
}

// Drops the buffered bytes without writing them, so pending output must be flushed before this is
// called.
void CFileDisk::m_fn_vReleaseBuffer()
{
    delete[] m_p_ui8Buffer;
    m_p_ui8Buffer = nullptr;
    m_uiCapacity = 0;
    m_uiDataSize = 0;
    m_uiFill = 0;
    m_uiPosition = 0;
}

bool CFileDisk::Load(const char *_szName, ui32x _uiMode, ui32x _uiBufferSize)
{
    char a_cMode[8];
    size_t uiN = 0;
    if (_uiMode & FILE_READ)
        a_cMode[uiN++] = 'r';
    if (_uiMode & FILE_WRITE)
        a_cMode[uiN++] = 'w';
    if (_uiMode & FILE_APPEND)
        a_cMode[uiN++] = 'a';
    a_cMode[uiN++] = (_uiMode & FILE_TEXT) ? 't' : 'b';
    a_cMode[uiN] = 0;
    // A length of 1 means that none of the read, write and append flags was given, since the
    // letter for text or binary is always added. FILE_READ without FILE_TEXT gives "rb".
    if (uiN < 2)
    {
        ZV_ASSERT(false, "Invalid disk-file openning mode");
        Close();
        m_bGood = false;
        return false;
    }
    return LoadEx(_szName, _uiMode, a_cMode, _uiBufferSize);
}

// Closes whatever was open before, so one object can serve several files in turn. _szCMode goes to
// the platform open as it is, while the object's own rules follow _uiMode, so the two must agree.
bool CFileDisk::LoadEx(const char *_szName, ui32x _uiMode, const char *_szCMode, ui32x _uiBufferSize)
{
    Close();
    m_eMode = _uiMode;
    m_pFile = (_szName && _szCMode) ? Plat_fn_pfOpen(_szName, _szCMode) : nullptr;
    m_bGood = m_pFile != nullptr;
    m_fn_vReleaseBuffer();
    if (m_pFile && _uiBufferSize)
    {
        i64x llOnDisk = Plat_fn_llGetFileSize(_szName);
        if (llOnDisk < 0 || Plat_fn_bIsDirectory(_szName))
            llOnDisk = 0;
        // The buffer is no larger than the file: a request of 4096 for a file of 1000 bytes gives
        // 1000. A size of 0 gives no buffer, and reads and writes then go straight to stdio.
        m_uiCapacity = (i64x)_uiBufferSize < llOnDisk ? _uiBufferSize : (ui32x)llOnDisk;
        if (m_uiCapacity != 0)
        {
            // Zeroed, so that the tail left by a text-mode read (fewer bytes than on disk) is zeros.
            m_p_ui8Buffer = new ui8x[m_uiCapacity]();
            if (m_eMode & FILE_READ)
                m_uiDataSize = (ui32x)fread(m_p_ui8Buffer, 1, m_uiCapacity, m_pFile);
            // The preloaded bytes are recorded in m_uiDataSize, but m_uiFill stays 0. Going back
            // to the start lets ReadBuffer deliver the file from its first byte.
            fseek(m_pFile, 0, SEEK_SET);
        }
    }
    return m_bGood;
}

bool CFileDisk::Close()
{
    // Pending output exists only in the buffer, so it has to reach stdio before the stream is
    // closed and the buffer deleted.
    if (m_bGood)
        Flush();
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = nullptr;
    m_fn_vReleaseBuffer();
    return true;
}

// When reading, this forgets the buffered bytes but does not move the stream, so a caller that
// wants to keep its place must correct the offset itself, as Seek does. When writing, it hands the
// bytes to fwrite and does not call fflush.
bool CFileDisk::Flush()
{
    if (!m_bGood || !m_pFile)
    {
        ZV_ASSERT(false, "Cannot flush this file (Due to previous error)");
        return false;
    }
    if (m_eMode & FILE_READ)
    {
        m_uiFill = 0;
        m_uiPosition = 0;
        return true;
    }
    if (m_uiFill)
    {
        size_t uiWritten = fwrite(m_p_ui8Buffer, 1, m_uiFill, m_pFile);
        // After a short write it is unknown to the caller which bytes arrived, so the file is
        // marked bad and later calls refuse to continue.
        if (uiWritten != m_uiFill)
            m_bGood = false;
    }
    m_uiFill = 0;
    m_uiPosition = 0;
    return m_bGood;
}

bool CFileDisk::Seek(i32x _iOffset, i32x _iWhence)
{
    if (!m_bGood)
        return false;
    if (m_eMode & FILE_APPEND)
    {
        ZV_ASSERT(false, "Unappropriated file mode for seeking");
        return false;
    }
    if ((m_eMode & FILE_READ) && _iWhence == ms_iSeekCur)
    {
        // A target inside the buffered bytes needs no disk access. With 100 bytes buffered and 40
        // of them read, moving by +10 just sets the position to 50.
        i64x llTarget = (i64x)m_uiPosition + _iOffset;
        if (llTarget >= 0 && llTarget <= (i64x)m_uiFill)
        {
            m_uiPosition = (ui32x)llTarget;
            return true;
        }
        // The stdio position is ahead of the reader by the unread buffered bytes.
        _iOffset -= (i32x)(m_uiFill - m_uiPosition);
    }
    // Written bytes must go out at the old place before the stream moves, and bytes read earlier
    // no longer fit the new place.
    if (!Flush())
        return false;
    int iWhence = _iWhence == ms_iSeekCur ? SEEK_CUR : _iWhence == ms_iSeekEnd ? SEEK_END : SEEK_SET;
    return fseek(m_pFile, _iOffset, iWhence) == 0;
}

// For a reader with stdio at 100, 100 bytes buffered and 40 read, the result is 100 - 60 = 40. For
// a writer with stdio at 200 and 30 bytes waiting, it is 230. A file that is not open gives 0.
ui32x CFileDisk::Tell()
{
    if (!m_pFile)
        return 0;
    long lPosition = ftell(m_pFile);
    if (lPosition < 0)
        return 0;
    // The reader's or writer's position, not stdio's, which differs by the buffered bytes.
    if (m_eMode & FILE_READ)
        return (ui32x)lPosition - (m_uiFill - m_uiPosition);
    return (ui32x)lPosition + m_uiFill;
}

// Returns the number of bytes delivered, which is smaller than asked at the end of the file or
// after a read error.
ui32x CFileDisk::ReadBuffer(void *_pBuffer, ui32x _uiSize)
{
    if (!m_bGood || !m_pFile || !_pBuffer)
        return 0;
    if (!(m_eMode & FILE_READ))
    {
        ZV_ASSERT(false, "Unappropriated file mode for reading");
        return 0;
    }
    ui8x *p_ui8Out = (ui8x *)_pBuffer;
    ui32x uiDone = 0;
    while (uiDone < _uiSize)
    {
        if (m_uiPosition < m_uiFill)
        {
            ui32x uiN = std::min(m_uiFill - m_uiPosition, _uiSize - uiDone);
            memcpy(p_ui8Out + uiDone, m_p_ui8Buffer + m_uiPosition, uiN);
            m_uiPosition += uiN;
            uiDone += uiN;
        }
        else if (_uiSize - uiDone >= m_uiCapacity)
        {
            uiDone += (ui32x)fread(p_ui8Out + uiDone, 1, _uiSize - uiDone, m_pFile);
            break;
        }
        else
        {
            m_uiFill = (ui32x)fread(m_p_ui8Buffer, 1, m_uiCapacity, m_pFile);
            m_uiPosition = 0;
            // Nothing more could be fetched, and without this exit the loop would not end.
            if (m_uiFill == 0)
                break;
        }
    }
    return uiDone;
}

ui32x CFileDisk::WriteBuffer(const void *_pBuffer, ui32x _uiSize)
{
    if (!m_bGood || !m_pFile || !_pBuffer)
        return 0;
    if (m_eMode & FILE_READ)
    {
        ZV_ASSERT(false, "Unappropriated file mode for writing");
        return 0;
    }
    // Large blocks bypass the buffer, but the bytes already waiting must go out first to keep the
    // order of the file. A capacity of 0 also ends up here, so the loop below always has a buffer.
    if (_uiSize >= m_uiCapacity)
    {
        if (!Flush())
            return 0;
        return (ui32x)fwrite(_pBuffer, 1, _uiSize, m_pFile);
    }
    const ui8x *p_ui8In = (const ui8x *)_pBuffer;
    ui32x uiDone = 0;
    while (uiDone < _uiSize)
    {
        // A full buffer is flushed when the next byte needs room, not at once. With a capacity of
        // 1000 and 900 bytes waiting, a write of 300 copies 100, flushes, then keeps 200.
        if (m_uiFill == m_uiCapacity && !Flush())
            return uiDone;
        ui32x uiN = std::min(m_uiCapacity - m_uiFill, _uiSize - uiDone);
        memcpy(m_p_ui8Buffer + m_uiFill, p_ui8In + uiDone, uiN);
        m_uiFill += uiN;
        m_uiPosition = m_uiFill;
        uiDone += uiN;
    }
    return uiDone;
}

// The caller owns the returned file and must delete it. Null means that the path was null or the
// file could not be opened.
CFileBase *OpenDataFile(const char *_szPath, ui32x _uiMode, ui32x _uiBufferSize)
{
    if (!_szPath)
        return nullptr;
    std::string oPath = _szPath;
    // Runs of separators shrink to one, because the replacement searches again from the start:
    // "data///a" becomes "data//a" and then "data/a".
    fn_vReplaceAll(oPath, "//", "/");
    fn_vReplaceAll(oPath, "\\\\", "\\");
    CFileDisk *poFile = new CFileDisk();
    if (poFile->Load(oPath.c_str(), _uiMode, _uiBufferSize))
        return poFile;
    delete poFile;
    // Registered archives would be asked here for a read; the system registers none.
    return nullptr;
}

// The path is relative, so it follows the current directory, unlike the program's root directory.
const std::string &fn_oGetDataFolderPath()
{
    static const std::string s_oDataFolder = std::string(".") + "/" + "data" + "/";
    return s_oDataFolder;
}

// A null name gives the data folder itself, with its final slash.
std::string fn_oGetDataPath(const char *_szName)
{
    return fn_oGetDataFolderPath() + (_szName ? _szName : "") + "";
}

bool FileExists(const char *_szPath)
{
    return _szPath && _szPath[0] && Plat_fn_bFileExists(_szPath);
}

// Returns 0 for a missing file, a folder and a failed query as well as for an empty file, so use
// FileExists to tell a missing file from an empty one.
ui32x fn_uiGetFileSize(const char *_szPath)
{
    if (!FileExists(_szPath) || Plat_fn_bIsDirectory(_szPath))
        return 0;
    i64x llSize = Plat_fn_llGetFileSize(_szPath);
    return llSize < 0 ? 0 : (ui32x)(ui64x)llSize;
}

// Adds to the lists without clearing them, and either list may be null when that kind is not
// wanted. False means a null folder or one that could not be listed, and then nothing has been
// added.
bool ListFolder(const char *_szFolder, std::vector<std::string> *_poFolders, std::vector<std::string> *_poFiles)
{
    if (!_szFolder)
        return false;
    // The search "<folder>*": the text up to its last separator is the folder searched,
    // what follows it a prefix that names must begin with.
    std::string oText = _szFolder;
    size_t uiSplit = oText.find_last_of("/\\");
    // The separator stays with the directory. "data/me" searches "data/" for "me*", while "data/"
    // has an empty prefix and takes "*".
    std::string oDirectory = uiSplit == std::string::npos ? std::string(".") : oText.substr(0, uiSplit + 1);
    std::string oPrefix = uiSplit == std::string::npos ? oText : oText.substr(uiSplit + 1);
    std::vector<Plat_SDirEntry> oEntries;
    if (!Plat_fn_bListDirectory(oDirectory.c_str(), oEntries))
        return false;
    std::string oMask = oPrefix + "*";
    for (const Plat_SDirEntry &roEntry : oEntries)
    {
        // Names that begin with a dot are left out, which covers "." and ".." as well as hidden
        // files on Unix.
        if (roEntry.m_oName.empty() || roEntry.m_oName[0] == '.')
            continue;
        if (!fn_bMatchWildcard(roEntry.m_oName.c_str(), oMask.c_str()))
            continue;
        if (roEntry.m_bIsDirectory)
        {
            if (_poFolders)
                _poFolders->push_back(roEntry.m_oName);
        }
        else if (_poFiles)
            _poFiles->push_back(roEntry.m_oName);
    }
    return true;
}

bool ListFolderEx(const char *_szFolder, std::vector<std::string> *_poFolders, std::vector<std::string> *_poFiles,
                  bool _bWithPath)
{
    if (!_szFolder || !_szFolder[0])
        return false;
    std::string oFolder = _szFolder;
    fn_vReplaceChar(oFolder, '/', '\\');
    // The final separator makes ListFolder treat the whole text as the folder. Without it,
    // "data\menu" would search "data\" for names that begin with "menu".
    if (oFolder.back() != '\\')
        oFolder += '\\';
    // File names go to a list of their own first, so the path is put in front of the new names and
    // not of those already in _poFiles. Folder names stay bare whatever _bWithPath says.
    std::vector<std::string> oFiles;
    if (!ListFolder(oFolder.c_str(), _poFolders, _poFiles ? &oFiles : nullptr))
        return false;
    if (_poFiles)
        for (const std::string &roName : oFiles)
            _poFiles->push_back(_bWithPath ? oFolder + roName : roName);
    return true;
}

void fn_vReplaceAll(std::string &_roText, const char *_szWhat, const char *_szBy)
{
    if (!_szWhat || !_szWhat[0] || !_szBy)
        return;
    // Copies are taken before the text changes, so arguments that point into _roText stay usable.
    std::string oWhat = _szWhat, oBy = _szBy;
    if (oBy.find(oWhat) != std::string::npos)
    {
        // Searching from the start again would never end: one pass, left to right.
        size_t uiAt = 0;
        while ((uiAt = _roText.find(oWhat, uiAt)) != std::string::npos)
        {
            _roText.replace(uiAt, oWhat.size(), oBy);
            // Steps over the inserted text so that it is not searched: replacing "a" by "aa" turns
            // "aba" into "aabaa".
            uiAt += oBy.size();
        }
        return;
    }
    size_t uiAt;
    // Starts again from the beginning each time, so a match formed by an earlier replacement is
    // replaced as well.
    while ((uiAt = _roText.find(oWhat)) != std::string::npos)
        _roText.replace(uiAt, oWhat.size(), oBy);
}

void fn_vReplaceChar(std::string &_roText, char _cWhat, char _cBy)
{
    std::replace(_roText.begin(), _roText.end(), _cWhat, _cBy);
}

void fn_vToUpper(std::string &_roText)
{
    // Works byte by byte and keeps the length. The cast is needed because toupper is undefined for
    // negative values, which a plain char can hold.
    for (char &rc : _roText)
        rc = (char)toupper((unsigned char)rc);
}

// Upper-casing keeps the length of the copies, so the index found is also valid in _szText: "menu"
// in "Data/Menu" gives 5. An empty _szWhat gives 0, and null on either side gives -1.
i32x fn_iFindNoCase(const char *_szText, const char *_szWhat)
{
    if (!_szText || !_szWhat)
        return -1;
    std::string oText = _szText, oWhat = _szWhat;
    fn_vToUpper(oText);
    fn_vToUpper(oWhat);
    size_t uiAt = oText.find(oWhat);
    return uiAt == std::string::npos ? -1 : (i32x)uiAt;
}
