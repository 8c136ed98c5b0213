// Folder listings by wildcard pattern, sorted without regard to case.
#include "data/FileIterator.h"
#include "data/File.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cctype>
#include <cstring>

// Lists the entries of a folder whose names fit a wildcard mask, and can find one of them by the
// MD5 of its contents. The constructor does the work in order: it splits the pattern into folder
// and mask, gathers the names, going down into subfolders for the deep kind, and sorts them. The
// other methods just read that list, so an index keeps its meaning and later changes on disk are
// not seen. The wildcard match is also available by itself.
static bool s_fn_bMatch(const char *_szName, const char *_szMask)
{
    // Iterative match with one backtracking point for the last '*'.
    const char *szStar = nullptr, *szResume = nullptr;
    while (*_szName)
    {
        if (*_szMask == '*')
        {
            // The star first stands for no characters, and the place is remembered in case that
            // turns out too short.
            szStar = _szMask++;
            szResume = _szName;
        }
        else if (*_szMask == '?' || (*_szMask && tolower((unsigned char)*_szMask) == tolower((unsigned char)*_szName)))
        {
            ++_szMask;
            ++_szName;
        }
        else if (szStar)
        {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "aab" against "*ab", the first try fails at the second "a", then the star takes
            // one "a" and "ab" fits.
            _szMask = szStar + 1;
            _szName = ++szResume;
        }
        else
            return false;
    }
    // The name is used up, so what remains of the mask may be stars, which can stand for nothing.
    while (*_szMask == '*')
        ++_szMask;
    return *_szMask == 0;
}

bool fn_bMatchWildcard(const char *_szName, const char *_szMask)
{
    if (!_szName || !_szMask)
        return false;
    if (s_fn_bMatch(_szName, _szMask))
        return true;
    // As on Windows, a mask ending in ".*" also takes names without an extension.
    size_t uiMask = strlen(_szMask);
    // The mask is tried again without its last two characters: "readme" fails against "re*.*" but
    // fits "re*". A name that contains a dot does not get this second try.
    if (uiMask >= 2 && strcmp(_szMask + uiMask - 2, ".*") == 0 && !strchr(_szName, '.'))
        return s_fn_bMatch(_szName, std::string(_szMask, uiMask - 2).c_str());
    return false;
}

FileIterator::FileIterator(const char *_szPattern, i32x _iKind) : m_iNewestTime(0)
{
    m_oPattern = _szPattern ? _szPattern : "";
    // A backslash is looked for first, and a slash counts when there is none. "data\menu\*.tga"
    // splits into the folder "data\menu" and the mask "*.tga".
    size_t uiSplit = m_oPattern.rfind('\\');
    if (uiSplit == std::string::npos)
        uiSplit = m_oPattern.rfind('/');
    std::string oMask;
    if (uiSplit == std::string::npos)
    {
        // No folder given: the current folder.
        oMask = m_oPattern;
    }
    else
    {
        m_oFolder = m_oPattern.substr(0, uiSplit);
        oMask = m_oPattern.substr(uiSplit + 1);
    }
    m_fn_vList(m_oFolder, oMask, _iKind, 0);
    // Where one name begins with the other, the shorter comes first. Names that differ only in
    // case compare equal, and the stable sort keeps them in the order they were listed.
    std::stable_sort(m_vecFilenames.begin(), m_vecFilenames.end(), [](const std::string &a, const std::string &b) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
        {
            int ca = tolower((unsigned char)a[i]), cb = tolower((unsigned char)b[i]);
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    });
}

void FileIterator::m_fn_vList(const std::string &_roFolder, const std::string &_roMask, i32x _iKind, i32x _iDepth)
{
    std::vector<Plat_SDirEntry> oEntries;
    // A folder that cannot be listed adds no names and raises no error, so the rest of a deep
    // listing goes on.
    if (!Plat_fn_bListDirectory(_roFolder.empty() ? "." : _roFolder.c_str(), oEntries))
        return;
    for (const Plat_SDirEntry &roEntry : oEntries)
    {
        if (!fn_bMatchWildcard(roEntry.m_oName.c_str(), _roMask.c_str()))
            continue;
        bool bWanted = _iKind == FileIterator_eKind_Directories ? roEntry.m_bIsDirectory : !roEntry.m_bIsDirectory;
        if (!bWanted)
            continue;
        m_vecFilenames.push_back(roEntry.m_oName);
        if (!roEntry.m_bIsDirectory && (i32x)roEntry.m_llModifyTime > m_iNewestTime)
            m_iNewestTime = (i32x)roEntry.m_llModifyTime;
    }
    // Linked folders can form a cycle: the descent stops at a depth no real tree reaches.
    if (_iKind == FileIterator_eKind_FilesDeep && _iDepth < 64)
        for (const Plat_SDirEntry &roEntry : oEntries)
            if (roEntry.m_bIsDirectory)
                m_fn_vList((_roFolder.empty() ? std::string(".") : _roFolder) + "/" + roEntry.m_oName, _roMask, _iKind, _iDepth + 1);
}

// The pointer refers to a string held by the iterator, so it must not be used after the iterator
// is gone.
const char *FileIterator::szGetFilename(i32x _iIndex) const
{
    ZV_ASSERT(_iIndex < iGetNumFile(), fn_szFormat("File index %d<%d", _iIndex, iGetNumFile()));
    if (_iIndex < 0 || _iIndex >= iGetNumFile())
    {
        ZV_ASSERT(false, fn_szFormat("Wrong File index %d", _iIndex));
        return nullptr;
    }
    return m_vecFilenames[(size_t)_iIndex].c_str();
}

// Reads the listed files one after another until one fits, so the cost grows with their sizes. The
// comparison is exact, so _szDigest must be in lower-case hex. Files that cannot be opened are
// passed over.
i32x FileIterator::iFindByMD5(const char *_szDigest) const
{
    if (!_szDigest)
        return -1;
    for (size_t i = 0; i < m_vecFilenames.size(); ++i)
    {
        C_File oFile;
        if (oFile.m_fn_iOpen(m_vecFilenames[i].c_str(), C_File_eMode_READ_BINARY, C_File_eLocation_ROOT,
                             m_oFolder.empty() ? nullptr : (m_oFolder + "/").c_str()) != C_File_eError_OK)
            continue;
        char a_cDigest[33];
        oFile.m_fn_vGetMD5(a_cDigest);
        // Closed before the comparison, because the return below would otherwise destroy a file
        // that is still open, which C_File reports.
        oFile.m_fn_iClose();
        if (strcmp(a_cDigest, _szDigest) == 0)
            return (i32x)i;
    }
    return -1;
}
