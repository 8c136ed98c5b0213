// Path normalisation, name lists and the string helpers of the sound module.
#include "sound/Sound_FilePath.h"
#include "basic/Log.h"
#include <cstdarg>

namespace
{
// Both slashes are accepted on input; the normalised path is written with '/' only.
bool s_fn_bIsSeparator(char _c)
{
    return _c == '/' || _c == '\\';
}

// Works in three steps: take over a drive or network prefix, append the elements one at a time,
// then drop ".." elements directly after the root. "C:\a\.\b" starts as "C:/", gains "a", skips
// "." and ends as "C:/a/b". A ".." further down stays, so "a/../b" is unchanged.
std::string s_fn_oNormalise(const std::string &_roSource)
{
    std::string oPath;
    const size_t uiSize = _roSource.size();
    if (uiSize == 0)
        return oPath;
    size_t i = 0;
    bool bNetwork = false;
    if (uiSize > 1)
    {
        // Besides a drive letter this takes a longer prefix whose colon is the last character,
        // such as "data:"; the text is cut at the first colon.
        if (_roSource[1] == ':' || _roSource.back() == ':')
        {
            size_t uiColon = _roSource.find(':');
            oPath = _roSource.substr(0, uiColon) + ":";
            i = uiColon + 1;
        }
        else if (s_fn_bIsSeparator(_roSource[0]) && s_fn_bIsSeparator(_roSource[1]))
        {
            // The server name runs to the next separator: "\\srv\x" gives "//srv" here, and i
            // stays on the separator so that the root step below can add the slash.
            size_t j = 2;
            while (j < uiSize && !s_fn_bIsSeparator(_roSource[j]))
                ++j;
            oPath = "//" + _roSource.substr(2, j - 2);
            i = j;
            bNetwork = true;
        }
    }
    if (i < uiSize && s_fn_bIsSeparator(_roSource[i]))
    {
        ++i;
        // A leading separator is kept only as a root: at the very start, after a colon, or after a
        // bare server name. The search begins at 2 to pass over the two slashes of the network
        // prefix.
        if (oPath.empty() || oPath.back() == ':' || (bNetwork && oPath.find('/', 2) == std::string::npos))
            oPath += '/';
    }
    while (i < uiSize)
    {
        // A lone "." stands for the current folder only while nothing follows it: "./a" becomes
        // "a", while "." and "./." remain ".".
        if (oPath == ".")
            oPath.clear();
        if (_roSource[i] == '.' && (i + 1 == uiSize || s_fn_bIsSeparator(_roSource[i + 1])))
        {
            if (oPath.empty())
                oPath.push_back('.');
            // Skips the dot together with its separator, or just the dot when it ends the text.
            i += i + 1 < uiSize ? 2 : 1;
            continue;
        }
        if (!oPath.empty() && oPath.back() != ':' && oPath.back() != '/')
            oPath += '/';
        size_t j = i;
        while (j < uiSize && !s_fn_bIsSeparator(_roSource[j]))
            ++j;
        std::string oElement = _roSource.substr(i, j - i);
        // ".." must be let through, and an empty element fails the name check. The joining slash
        // has already been added, so "a/b|c/d" ends as "a/".
        if (oElement != ".." && !CFilePath::s_fn_bIsValidName(oElement))
            break;
        oPath += oElement;
        i = j < uiSize ? j + 1 : j;
    }
    // ".." right after the root climbs nowhere.
    size_t uiRoot = oPath.size() >= 2 && oPath[0] != '/' && oPath[1] == ':' ? 2 : 0;
    // The character after "/.." must be a slash or the end, otherwise a name such as "..x" would
    // be cut. The root slash survives: "C:/../a" becomes "C:/a", "C:/.." becomes "C:/", and
    // "/../../x" needs two rounds to reach "/x".
    while (oPath.compare(uiRoot, 3, "/..") == 0 && (oPath.size() == uiRoot + 3 || oPath[uiRoot + 3] == '/'))
        oPath.erase(uiRoot + 1, oPath.size() == uiRoot + 3 ? 2 : 3);
    return oPath;
}
} // namespace

CFilePath::CFilePath(const std::string &_roText) : m_oPath(s_fn_oNormalise(_roText)) {}

// A null text is treated as an empty path.
CFilePath::CFilePath(const char *_szText) : m_oPath(s_fn_oNormalise(_szText ? _szText : "")) {}

bool CFilePath::s_fn_bIsValidName(const std::string &_roName)
{
    if (_roName.empty() || _roName.back() == ' ')
        return false;
    // "." and ".." are the only names that may end in a dot.
    if (_roName.back() == '.' && _roName != "." && _roName != "..")
        return false;
    for (char c : _roName)
    {
        unsigned char uc = (unsigned char)c;
        if ((uc >= 1 && uc <= 31) || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|')
            return false;
    }
    return true;
}

std::vector<std::string> fn_oMakeFolderList(const std::string &_roFolder)
{
    return std::vector<std::string>(1, CFilePath(_roFolder).m_fn_roGet());
}

// Blanks go first, so that the brackets are at the very ends when they are trimmed. Blanks inside
// a name vanish too, and a trailing comma yields an empty last name: "(A,)" gives "A" and "".
void fn_vParseNameList(const std::string &_roText, std::vector<std::string> &_roList)
{
    _roList.clear();
    std::string oText;
    for (char c : _roText)
        if (c != ' ' && c != '\t')
            oText += c;
    fn_vTrimFirst(oText, '(');
    fn_vTrimLast(oText, ')');
    size_t uiStart = 0, uiComma;
    while ((uiComma = oText.find(',', uiStart)) != std::string::npos)
    {
        _roList.push_back(oText.substr(uiStart, uiComma - uiStart));
        uiStart = uiComma + 1;
    }
    _roList.push_back(oText.substr(uiStart));
}

// Removes one character at most: "((A" becomes "(A".
void fn_vTrimFirst(std::string &_roText, char _c)
{
    if (!_roText.empty() && _roText.front() == _c)
        _roText.erase(0, 1);
}

void fn_vTrimLast(std::string &_roText, char _c)
{
    if (!_roText.empty() && _roText.back() == _c)
        _roText.pop_back();
}

std::string fn_szLeft(i32x _iCount, const std::string &_roText)
{
    // A negative count has to be caught before the cast, which would turn it into a huge length
    // and return the whole text; a count beyond the end is cut by substr.
    return _iCount <= 0 ? std::string() : _roText.substr(0, (size_t)_iCount);
}

std::string fn_szRight(i32x _iCount, const std::string &_roText)
{
    if (_iCount <= 0)
        return std::string();
    // Without the size test the subtraction would wrap for a count longer than the text. A count
    // of 2 on "abc" starts at index 1 and gives "bc".
    return (size_t)_iCount >= _roText.size() ? _roText : _roText.substr(_roText.size() - (size_t)_iCount);
}

size_t fn_iFindChar(i32x _iStart, char _c, const std::string &_roText)
{
    // A negative start searches from the beginning; one past the end finds nothing.
    return _roText.find(_c, _iStart < 0 ? 0 : (size_t)_iStart);
}

void fn_vStringPrintf(std::string &_roOut, const char *_szFormat, ...)
{
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(_roOut, _szFormat, oArgs);
    va_end(oArgs);
}
