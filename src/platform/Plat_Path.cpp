// Path resolution (separators, case) and stdio files with Windows text-mode reads.
#include "platform/Plat_Path.h"
#include <cstring>
#include <cstdlib>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <strings.h>
#include <algorithm>
#include <atomic>

// Turns paths written with either slash and any letter case into real file names, then opens,
// examines, lists, changes and removes files through the C library and POSIX calls. Functions that
// touch a named file pass its path through Plat_fn_oResolvePath first, and a null path yields
// false, -1, null or an empty result. Plain text reads come from a converted copy in memory, while
// other modes use the real file, wrapped in a counting stream when a write limit is set. The root
// directory, write limit, short write and fixed clock are process-wide state, with -1 meaning
// "off" for the last three.
static bool s_fn_bExistsRaw(const std::string &_roPath)
{
    struct stat oSt;
    return lstat(_roPath.c_str(), &oSt) == 0 || stat(_roPath.c_str(), &oSt) == 0;
}

// Walks the path one component at a time, building the answer in oOut. With "Data/Maps" on disk,
// "data\maps\new.txt" becomes "Data/Maps/new.txt": the first two components are matched by case,
// and the missing last one stays as written, so a new file lands in the existing folder.
std::string Plat_fn_oResolvePath(const char *_szPath)
{
    if (!_szPath)
        return std::string();
    std::string oIn(_szPath);
    std::replace(oIn.begin(), oIn.end(), '\\', '/');
    // A path that exists as spelled wins over any case variant and needs no folder scan.
    if (oIn.empty() || s_fn_bExistsRaw(oIn))
        return oIn;

    std::string oOut;
    size_t uiPos = 0;
    if (oIn[0] == '/')
    {
        oOut = "/";
        uiPos = 1;
    }
    bool bScanning = true;
    // The test is "<=" so that a final component ending exactly at the string's end is handled;
    // with a trailing slash, that last round sees an empty component and adds nothing. Repeated
    // slashes are kept.
    while (uiPos <= oIn.size())
    {
        size_t uiEnd = oIn.find('/', uiPos);
        if (uiEnd == std::string::npos)
            uiEnd = oIn.size();
        std::string oPart = oIn.substr(uiPos, uiEnd - uiPos);
        bool bLast = uiEnd == oIn.size();
        if (!oPart.empty())
        {
            std::string oBase = oOut.empty() ? std::string(".") : oOut;
            std::string oCandidate = oOut + oPart;
            // "." and ".." are copied as they are, never looked up by case.
            if (bScanning && oPart != "." && oPart != ".." && !s_fn_bExistsRaw(oCandidate))
            {
                bool bFound = false;
                if (DIR *pDir = opendir(oBase.c_str()))
                {
                    std::vector<std::string> oMatches;
                    while (dirent *pEnt = readdir(pDir))
                        if (strcasecmp(pEnt->d_name, oPart.c_str()) == 0)
                            oMatches.push_back(pEnt->d_name);
                    closedir(pDir);
                    if (!oMatches.empty())
                    {
                        // readdir order is arbitrary: take the smallest name so that the
                        // same path always resolves to the same file.
                        std::sort(oMatches.begin(), oMatches.end());
                        oCandidate = oOut + oMatches[0];
                        bFound = true;
                    }
                }
                // Once a component is missing, nothing below it can exist, so the remaining
                // components are copied without opening folders.
                if (!bFound)
                    bScanning = false;
            }
            oOut = oCandidate;
        }
        if (!bLast)
            oOut += '/';
        uiPos = uiEnd + 1;
    }
    return oOut;
}

// Text-mode reading: the whole file is read, "\r\n" becomes "\n", and the text is
// served from memory through a stdio stream that frees it on close.
struct Plat_STextCookie
{
    std::string m_oData;
    // Offset of the next byte to serve, counted in the converted text; it stays between 0 and the
    // size of m_oData, which the subtraction in the read function relies on.
    size_t m_uiPos;
};

// Copies what is left, up to the requested size. At the end of the data it returns 0, which stdio
// takes as end of file.
static ssize_t s_fn_iCookieRead(void *_pCookie, char *_pBuf, size_t _uiSize)
{
    Plat_STextCookie *pCookie = (Plat_STextCookie *)_pCookie;
    size_t uiLeft = pCookie->m_oData.size() - pCookie->m_uiPos;
    size_t uiN = _uiSize < uiLeft ? _uiSize : uiLeft;
    memcpy(_pBuf, pCookie->m_oData.data() + pCookie->m_uiPos, uiN);
    pCookie->m_uiPos += uiN;
    return (ssize_t)uiN;
}

// Refuses a target before the start or past the end and leaves the position unchanged. With 10
// bytes of text, SEEK_END with -4 moves to 6, while SEEK_END with +1 would give 11 and returns -1.
// The new absolute position goes back through _pOffset, as fopencookie requires.
static int s_fn_iCookieSeek(void *_pCookie, off64_t *_pOffset, int _iWhence)
{
    Plat_STextCookie *pCookie = (Plat_STextCookie *)_pCookie;
    off64_t llBase = _iWhence == SEEK_SET ? 0
                     : _iWhence == SEEK_CUR ? (off64_t)pCookie->m_uiPos
                                            : (off64_t)pCookie->m_oData.size();
    off64_t llNew = llBase + *_pOffset;
    if (llNew < 0 || llNew > (off64_t)pCookie->m_oData.size())
        return -1;
    pCookie->m_uiPos = (size_t)llNew;
    *_pOffset = llNew;
    return 0;
}

static int s_fn_iCookieClose(void *_pCookie)
{
    delete (Plat_STextCookie *)_pCookie;
    return 0;
}

// The C library opens a folder for reading, where Windows refuses it (its reads then fail
// while its length reads as the largest offset); a device or pipe read as a file may never
// end. Files are read only from regular files.
static FILE *s_fn_pfOpenRegular(const std::string &_roPath, const char *_szMode)
{
    FILE *pFile = fopen(_roPath.c_str(), _szMode);
    struct stat oSt;
    // Examines the opened stream rather than the path, so the answer concerns the very file that
    // was opened. The regular-file test covers modes starting with 'r', "r+" included; write and
    // append modes refuse only folders.
    if (pFile && (fstat(fileno(pFile), &oSt) != 0 || S_ISDIR(oSt.st_mode) || (_szMode[0] == 'r' && !S_ISREG(oSt.st_mode))))
    {
        fclose(pFile);
        return nullptr;
    }
    return pFile;
}

static FILE *s_fn_pfOpenTextRead(const std::string &_roPath)
{
    FILE *pFile = s_fn_pfOpenRegular(_roPath, "rb");
    if (!pFile)
        return nullptr;
    Plat_STextCookie *pCookie = new Plat_STextCookie();
    pCookie->m_uiPos = 0;
    char a_cBuf[65536];
    size_t uiN;
    while ((uiN = fread(a_cBuf, 1, sizeof(a_cBuf), pFile)) > 0)
        pCookie->m_oData.append(a_cBuf, uiN);
    fclose(pFile);
    std::string &roData = pCookie->m_oData;
    size_t uiOut = 0;
    // Compacts in place: uiOut never passes i, so no unread byte is overwritten. "a\r\nb" shrinks
    // from 4 bytes to 3. A '\r' not followed by '\n' is kept, so "\r\r\n" becomes "\r\n".
    for (size_t i = 0; i < roData.size(); ++i)
    {
        if (roData[i] == '\r' && i + 1 < roData.size() && roData[i + 1] == '\n')
            continue;
        roData[uiOut++] = roData[i];
    }
    roData.resize(uiOut);
    cookie_io_functions_t oFns = {s_fn_iCookieRead, nullptr, s_fn_iCookieSeek, s_fn_iCookieClose};
    // On success the stream owns the cookie and frees it through s_fn_iCookieClose at fclose; only
    // a failed open leaves it to be deleted here.
    FILE *pStream = fopencookie(pCookie, "r", oFns);
    if (!pStream)
        delete pCookie;
    return pStream;
}

// The program's root directory, taken during static initialisation before anything can
// change the current directory.
static std::string &s_fn_roRootDirectory()
{
    static std::string s_oRoot = Plat_fn_oGetCurrentDirectory();
    return s_oRoot;
}
// Exists only for its initialiser, which forces the root to be taken at start-up instead of at the
// first request.
static const bool s_bRootTaken = (s_fn_roRootDirectory(), true);

// The pointer refers to the shared string's own storage; a later Plat_fn_vSetRootDirectory can
// invalidate it, so copy the text if it must outlive that call.
const char *Plat_fn_szGetRootDirectory()
{
    return s_fn_roRootDirectory().c_str();
}

// The longest accepted path has 1023 characters, which leaves room for the terminator in a buffer
// of PLAT_C_uiMaxRootDirectory bytes. The text is stored as given, without resolving it.
void Plat_fn_vSetRootDirectory(const char *_szPath)
{
    if (_szPath && _szPath[0] && strlen(_szPath) < PLAT_C_uiMaxRootDirectory)
        s_fn_roRootDirectory() = _szPath;
}

// A disk that is nearly full, for tests: files opened for writing while a limit is set
// write through a stream that refuses bytes past it, as the kernel does with ENOSPC.
static std::atomic<i64x> s_llWriteLimit{-1};

void Plat_fn_vSetWriteLimit(i64x _llBytes)
{
    s_llWriteLimit = _llBytes < 0 ? -1 : _llBytes;
}

i64x Plat_fn_llGetWriteLimit()
{
    return s_llWriteLimit.load();
}

static ssize_t s_fn_iLimitedRead(void *_pCookie, char *_pBuf, size_t _uiSize)
{
    FILE *pInner = (FILE *)_pCookie;
    size_t uiN = fread(_pBuf, 1, _uiSize, pInner);
    return uiN == 0 && ferror(pInner) ? -1 : (ssize_t)uiN;
}

// Reads the limit at each call, so lifting it also frees streams that are already wrapped. With 10
// bytes left, a 16-byte write passes 10 on and returns 10; the next one finds 0 left and fails
// with ENOSPC.
static ssize_t s_fn_iLimitedWrite(void *_pCookie, const char *_pBuf, size_t _uiSize)
{
    i64x llLeft = s_llWriteLimit.load();
    size_t uiN = llLeft < 0 || (ui64x)llLeft >= _uiSize ? _uiSize : (size_t)llLeft;
    if (uiN == 0 && _uiSize > 0)
    {
        errno = ENOSPC;
        return -1;
    }
    size_t uiDone = fwrite(_pBuf, 1, uiN, (FILE *)_pCookie);
    // Subtracts what the inner stream really took, not what was asked, so a failed write does not
    // use up the allowance.
    if (llLeft >= 0)
        s_llWriteLimit -= (i64x)uiDone;
    return (ssize_t)uiDone;
}

static int s_fn_iLimitedSeek(void *_pCookie, off64_t *_pOffset, int _iWhence)
{
    FILE *pInner = (FILE *)_pCookie;
    if (fseeko(pInner, *_pOffset, _iWhence) != 0)
        return -1;
    *_pOffset = ftello(pInner);
    return 0;
}

// The wrapper owns the inner stream: closing the outer one closes the real file and passes on its
// result.
static int s_fn_iLimitedClose(void *_pCookie)
{
    return fclose((FILE *)_pCookie);
}

FILE *Plat_fn_pfOpen(const char *_szPath, const char *_szMode)
{
    if (!_szPath || !_szMode || !_szPath[0])
        return nullptr;
    std::string oPath = Plat_fn_oResolvePath(_szPath);
    bool bBinary = strchr(_szMode, 'b') != nullptr;
    bool bPlus = strchr(_szMode, '+') != nullptr;
    // Only plain reading takes the memory route. That stream has no write function, so a '+' mode
    // has to work on the real file, where "\r\n" is not converted.
    if (_szMode[0] == 'r' && !bBinary && !bPlus)
        return s_fn_pfOpenTextRead(oPath);
    // Keep only the letters the C library knows; 't' is implied.
    char a_cMode[8];
    size_t uiN = 0;
    // Unknown letters are skipped, so "wt" becomes "w". The bound leaves one byte for the
    // terminator.
    for (const char *p = _szMode; *p && uiN < sizeof(a_cMode) - 1; ++p)
        if (*p == 'r' || *p == 'w' || *p == 'a' || *p == '+' || *p == 'b')
            a_cMode[uiN++] = *p;
    a_cMode[uiN] = 0;
    FILE *pFile = s_fn_pfOpenRegular(oPath, a_cMode);
    // The limit is looked at when the file is opened: a stream opened while none is set is never
    // counted, even if a limit is set later.
    if (!pFile || s_llWriteLimit.load() < 0 || (_szMode[0] == 'r' && !bPlus))
        return pFile;
    // The inner stream is unbuffered so that bytes counted against the limit go straight to the
    // file, and a real write error shows in the same call; the outer stream does the buffering.
    setvbuf(pFile, nullptr, _IONBF, 0);
    cookie_io_functions_t oFns = {s_fn_iLimitedRead, s_fn_iLimitedWrite, s_fn_iLimitedSeek, s_fn_iLimitedClose};
    FILE *pLimited = fopencookie(pFile, a_cMode, oFns);
    if (!pLimited)
        fclose(pFile);
    return pLimited;
}

// stat follows links, so a link whose target is gone counts as missing here, although path
// resolution accepts its name.
bool Plat_fn_bFileExists(const char *_szPath)
{
    struct stat oSt;
    return _szPath && stat(Plat_fn_oResolvePath(_szPath).c_str(), &oSt) == 0;
}

bool Plat_fn_bIsDirectory(const char *_szPath)
{
    struct stat oSt;
    return _szPath && stat(Plat_fn_oResolvePath(_szPath).c_str(), &oSt) == 0 && S_ISDIR(oSt.st_mode);
}

i64x Plat_fn_llGetFileSize(const char *_szPath)
{
    struct stat oSt;
    if (!_szPath || stat(Plat_fn_oResolvePath(_szPath).c_str(), &oSt) != 0)
        return -1;
    return (i64x)oSt.st_size;
}

bool Plat_fn_bMakeDirectory(const char *_szPath)
{
    if (!_szPath)
        return false;
    std::string oPath = Plat_fn_oResolvePath(_szPath);
    // An existing folder counts as success, but a file of that name gives false.
    return mkdir(oPath.c_str(), 0777) == 0 || (errno == EEXIST && Plat_fn_bIsDirectory(oPath.c_str()));
}

bool Plat_fn_bMakeDirectories(const char *_szPath)
{
    if (!_szPath)
        return false;
    std::string oPath = Plat_fn_oResolvePath(_szPath);
    // Starts at 1 so that the leading '/' of an absolute path never yields an empty prefix.
    // "a/b/c" tries "a", "a/b" and "a/b/c" in turn.
    for (size_t i = 1; i <= oPath.size(); ++i)
        if (i == oPath.size() || oPath[i] == '/')
        {
            std::string oPrefix = oPath.substr(0, i);
            struct stat oSt;
            // EEXIST is accepted because another process may create the folder between the stat
            // and the mkdir; the final check still demands a folder.
            if (stat(oPrefix.c_str(), &oSt) != 0 && mkdir(oPrefix.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    return Plat_fn_bIsDirectory(oPath.c_str());
}

bool Plat_fn_bRemoveDirectory(const char *_szPath)
{
    return _szPath && rmdir(Plat_fn_oResolvePath(_szPath).c_str()) == 0;
}

bool Plat_fn_bChangeDirectory(const char *_szPath)
{
    return _szPath && chdir(Plat_fn_oResolvePath(_szPath).c_str()) == 0;
}

std::string Plat_fn_oGetCurrentDirectory()
{
    char a_cBuf[4096];
    if (!getcwd(a_cBuf, sizeof(a_cBuf)))
        return std::string(".");
    return std::string(a_cBuf);
}

bool Plat_fn_bRemoveFile(const char *_szPath)
{
    return _szPath && unlink(Plat_fn_oResolvePath(_szPath).c_str()) == 0;
}

// The new name is resolved too, so renaming to "Save.dat" replaces an existing "save.dat" rather
// than adding a second file beside it.
bool Plat_fn_bRenameFile(const char *_szOld, const char *_szNew)
{
    if (!_szOld || !_szNew)
        return false;
    return rename(Plat_fn_oResolvePath(_szOld).c_str(), Plat_fn_oResolvePath(_szNew).c_str()) == 0;
}

bool Plat_fn_bIsReadOnly(const char *_szPath)
{
    struct stat oSt;
    if (!_szPath || stat(Plat_fn_oResolvePath(_szPath).c_str(), &oSt) != 0)
        return false;
    // Read-only means that owner, group and others all lack write permission: 0444 qualifies, 0644
    // does not.
    return (oSt.st_mode & 0222) == 0;
}

bool Plat_fn_bSetReadOnly(const char *_szPath, bool _bReadOnly)
{
    struct stat oSt;
    if (!_szPath)
        return false;
    std::string oPath = Plat_fn_oResolvePath(_szPath);
    if (stat(oPath.c_str(), &oSt) != 0)
        return false;
    // Setting clears all three write bits, but clearing gives write back to the owner alone: 0664
    // becomes 0444, then 0644.
    mode_t uiMode = _bReadOnly ? (oSt.st_mode & ~(mode_t)0222) : (oSt.st_mode | 0200);
    return chmod(oPath.c_str(), uiMode) == 0;
}

bool Plat_fn_bListDirectory(const char *_szPath, std::vector<Plat_SDirEntry> &_roEntries)
{
    _roEntries.clear();
    if (!_szPath)
        return false;
    std::string oPath = Plat_fn_oResolvePath(_szPath[0] ? _szPath : ".");
    DIR *pDir = opendir(oPath.c_str());
    if (!pDir)
        return false;
    while (dirent *pEnt = readdir(pDir))
    {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0)
            continue;
        Plat_SDirEntry oEntry;
        oEntry.m_oName = pEnt->d_name;
        struct stat oSt;
        std::string oFull = oPath + "/" + pEnt->d_name;
        // An entry that cannot be examined, such as a link to nothing, is still listed, as a
        // non-folder with size and time 0.
        if (stat(oFull.c_str(), &oSt) == 0)
        {
            oEntry.m_bIsDirectory = S_ISDIR(oSt.st_mode);
            oEntry.m_llSize = (i64x)oSt.st_size;
            oEntry.m_llModifyTime = (i64x)oSt.st_mtime;
        }
        else
        {
            oEntry.m_bIsDirectory = false;
            oEntry.m_llSize = 0;
            oEntry.m_llModifyTime = 0;
        }
        _roEntries.push_back(oEntry);
    }
    closedir(pDir);
    std::sort(_roEntries.begin(), _roEntries.end(),
              [](const Plat_SDirEntry &a, const Plat_SDirEntry &b) { return a.m_oName < b.m_oName; });
    return true;
}

std::string Plat_fn_oGetTempDirectory()
{
    const char *szTmp = getenv("TMPDIR");
    if (szTmp && szTmp[0])
        return std::string(szTmp);
    return std::string("/tmp");
}

std::string Plat_fn_oMakeTempFile(const char *_szPrefix)
{
    std::string oTemplate = Plat_fn_oGetTempDirectory() + "/" + (_szPrefix ? _szPrefix : "zv") + "XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    // The file it creates stays on disk, and removing it is up to the caller.
    std::vector<char> a_cName(oTemplate.begin(), oTemplate.end());
    a_cName.push_back(0);
    int iFd = mkstemp(a_cName.data());
    if (iFd < 0)
        return std::string();
    close(iFd);
    return std::string(a_cName.data());
}

static std::atomic<i64x> s_llFixedTime{-1};

i64x Plat_fn_llTime64()
{
    i64x llFixed = s_llFixedTime.load();
    // 0 is a valid fixed time; only a negative value selects the system clock.
    return llFixed >= 0 ? llFixed : (i64x)time(nullptr);
}

void Plat_fn_vSetTime64(i64x _llNow)
{
    s_llFixedTime = _llNow < 0 ? -1 : _llNow;
}

bool Plat_fn_bGetModifyTime(const char *_szPath, i64x &_rllTime)
{
    struct stat oSt;
    if (!_szPath || !_szPath[0] || stat(Plat_fn_oResolvePath(_szPath).c_str(), &oSt) != 0)
        return false;
    _rllTime = (i64x)oSt.st_mtime;
    return true;
}

bool Plat_fn_bSetModifyTime(const char *_szPath, i64x _llTime)
{
    if (!_szPath || !_szPath[0])
        return false;
    struct timespec a_oTimes[2];
    // Sets access and modification time alike. With the nanoseconds at zero, the file carries a
    // whole second.
    a_oTimes[0].tv_sec = a_oTimes[1].tv_sec = (time_t)_llTime;
    a_oTimes[0].tv_nsec = a_oTimes[1].tv_nsec = 0;
    return utimensat(AT_FDCWD, Plat_fn_oResolvePath(_szPath).c_str(), a_oTimes, 0) == 0;
}

// Works on the text alone: the path need not exist, links are not followed and letter case is not
// corrected.
std::string Plat_fn_oGetFullPath(const char *_szPath)
{
    if (!_szPath || !_szPath[0])
        return std::string();
    std::string oIn(_szPath);
    std::replace(oIn.begin(), oIn.end(), '\\', '/');
    if (oIn[0] != '/')
        oIn = Plat_fn_oGetCurrentDirectory() + "/" + oIn;
    std::vector<std::string> oParts;
    size_t uiPos = 0;
    while (uiPos <= oIn.size())
    {
        size_t uiEnd = oIn.find('/', uiPos);
        if (uiEnd == std::string::npos)
            uiEnd = oIn.size();
        std::string oPart = oIn.substr(uiPos, uiEnd - uiPos);
        if (oPart == "..")
        {
            // ".." at the root has nothing to remove and is ignored, so "/a/../../b" gives "/b".
            if (!oParts.empty())
                oParts.pop_back();
        }
        else if (!oPart.empty() && oPart != ".")
            oParts.push_back(oPart);
        uiPos = uiEnd + 1;
    }
    std::string oOut;
    for (const std::string &ro : oParts)
        oOut += "/" + ro;
    return oOut.empty() ? std::string("/") : oOut;
}

bool Plat_fn_bFindFiles(const char *_szPattern, std::vector<std::string> &_roNames)
{
    _roNames.clear();
    if (!_szPattern || !_szPattern[0])
        return false;
    std::string oIn(_szPattern);
    std::replace(oIn.begin(), oIn.end(), '\\', '/');
    size_t uiSlash = oIn.rfind('/');
    std::string oFolder = uiSlash == std::string::npos ? std::string(".") : oIn.substr(0, uiSlash + 1);
    std::string oPattern = uiSlash == std::string::npos ? oIn : oIn.substr(uiSlash + 1);
    std::vector<Plat_SDirEntry> oEntries;
    if (!Plat_fn_bListDirectory(oFolder.c_str(), oEntries))
        return false;
    for (const Plat_SDirEntry &ro : oEntries)
        if (!ro.m_bIsDirectory && fnmatch(oPattern.c_str(), ro.m_oName.c_str(), 0) == 0)
            _roNames.push_back(ro.m_oName);
    // No match is still success with an empty list; the names are in order because
    // Plat_fn_bListDirectory sorted them.
    return true;
}

static std::atomic<i64x> s_llShortWrite{-1};

void Plat_fn_vInjectShortWrite(i64x _llBytes)
{
    s_llShortWrite = _llBytes < 0 ? -1 : _llBytes;
}

size_t Plat_fn_uiWriteFile(FILE *_pfFile, const void *_pData, size_t _uiBytes)
{
    if (!_pfFile || (!_pData && _uiBytes))
        return 0;
    // Takes the injection and clears it in one step, so it affects one call even if that call
    // writes fewer bytes than the limit. After injecting 3, a 10-byte write asks for 3 and the
    // next write is whole. A call refused above leaves the injection pending.
    i64x llLimit = s_llShortWrite.exchange(-1);
    size_t uiAsk = llLimit >= 0 && (ui64x)llLimit < _uiBytes ? (size_t)llLimit : _uiBytes;
    return fwrite(_pData, 1, uiAsk, _pfFile);
}

bool Plat_fn_bSetFileEnd(FILE *_pfFile, i64x _llLength)
{
    // Buffered bytes must reach the file before its length changes; flushed later, they could
    // extend it past the new end.
    if (!_pfFile || _llLength < 0 || fflush(_pfFile) != 0)
        return false;
    // Streams made by fopencookie have no descriptor, so text reads and write-limited streams end
    // here with false.
    int iFd = fileno(_pfFile);
    if (iFd < 0 || ftruncate(iFd, (off_t)_llLength) != 0)
        return false;
    // Length 0 is skipped because posix_fallocate rejects it. The call returns its error number
    // directly instead of setting errno.
    if (_llLength > 0 && posix_fallocate(iFd, 0, (off_t)_llLength) != 0)
        return false;
    // Leaves the stream positioned at the new end, so the next write there extends the file unless
    // the caller seeks first.
    return fseeko(_pfFile, (off_t)_llLength, SEEK_SET) == 0;
}

i64x Plat_fn_llGetAllocatedSize(const char *_szPath)
{
    struct stat oSt;
    if (!_szPath || stat(Plat_fn_oResolvePath(_szPath).c_str(), &oSt) != 0)
        return -1;
    // st_blocks counts units of 512 bytes whatever the file system's own block size: 8 blocks are
    // 4096 bytes.
    return (i64x)oSt.st_blocks * 512;
}
