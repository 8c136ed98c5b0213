// Small text helpers of the sound module and of its callers: paths normalised element by
// element, the name lists of sound event descriptions, and printf into a string.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

// A path with '/' separators, "." and root ".." elements removed; an element whose name is
// not allowed (control characters, < > : " / \ |, a trailing blank or dot) ends the path
// before it.
class CFilePath
{
public:
    explicit CFilePath(const std::string &_roText);
    explicit CFilePath(const char *_szText);

    const std::string &m_fn_roGet() const { return m_oPath; }
    const char *m_fn_szGet() const { return m_oPath.c_str(); }

    static bool s_fn_bIsValidName(const std::string &_roName);

private:
    std::string m_oPath;
};

// The folder list the device's loaders take: one entry, the folder as a CFilePath.
std::vector<std::string> fn_oMakeFolderList(const std::string &_roFolder);

// "(A, B,C)" -> A, B, C: blanks and tabs removed, one outer bracket pair removed, split at
// commas (an empty text gives one empty name).
void fn_vParseNameList(const std::string &_roText, std::vector<std::string> &_roList);

void fn_vTrimFirst(std::string &_roText, char _c);
void fn_vTrimLast(std::string &_roText, char _c);
std::string fn_szLeft(i32x _iCount, const std::string &_roText);
std::string fn_szRight(i32x _iCount, const std::string &_roText);
// Index of the first _c at or after _iStart, or std::string::npos.
size_t fn_iFindChar(i32x _iStart, char _c, const std::string &_roText);

// At most 8191 characters, as the log's format buffers.
void fn_vStringPrintf(std::string &_roOut, const char *_szFormat, ...) __attribute__((format(printf, 2, 3)));
