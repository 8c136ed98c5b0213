// The source tree's sample content, and a scope that runs in it: the game's model paths are
// relative to its content folder.
#pragma once
#include <filesystem>
#include <string>

namespace IRC_Test
{
inline std::string fn_oContentDir()
{
    return ZV_INRACECLIENT_CONTENT_DIR;
}

class CInContent
{
public:
    CInContent() : m_oSaved(std::filesystem::current_path()) { std::filesystem::current_path(fn_oContentDir()); }
    ~CInContent() { std::filesystem::current_path(m_oSaved); }
    CInContent(const CInContent &) = delete;
    CInContent &operator=(const CInContent &) = delete;

private:
    std::filesystem::path m_oSaved;
};
} // namespace IRC_Test
