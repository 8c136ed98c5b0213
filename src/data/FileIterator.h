// FileIterator: the sorted names of a folder's entries that match a wildcard pattern.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

enum FileIterator_eKind
{
    FileIterator_eKind_Files = 0,       // files of the folder
    FileIterator_eKind_Directories = 1, // folders of the folder
    FileIterator_eKind_FilesDeep = 2    // files of the folder and of all its subfolders, by bare name
};

class FileIterator
{
public:
    // _szPattern: a folder path ending in a wildcard name ("data\\menu\\*.tga").
    FileIterator(const char *_szPattern, i32x _iKind = FileIterator_eKind_Files);

    i32x iGetNumFile() const { return (i32x)m_vecFilenames.size(); }
    // The name at the index, null for an index out of range.
    const char *szGetFilename(i32x _iIndex) const;
    // Index of the first listed file (opened under the root directory) whose MD5 digest
    // text equals the given one; -1 when none.
    i32x iFindByMD5(const char *_szDigest) const;
    // C time of the newest file listed (0 when none).
    i32x iGetNewestTime() const { return m_iNewestTime; }

private:
    void m_fn_vList(const std::string &_roFolder, const std::string &_roMask, i32x _iKind, i32x _iDepth);

    i32x m_iNewestTime;
    std::vector<std::string> m_vecFilenames;
    std::string m_oPattern;
    std::string m_oFolder;
};

// Windows wildcard match ('*', '?'), ignoring case; "*.*" also matches names without a dot.
bool fn_bMatchWildcard(const char *_szName, const char *_szMask);
