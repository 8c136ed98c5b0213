// Where the race client's reference pictures live, whatever folder a test runs from.
#pragma once
#include "platform/Types.h"
#include <filesystem>
#include <string>

namespace IRC_Test
{
inline std::string fn_oPictureDir()
{
    std::filesystem::path oDir = std::filesystem::current_path();
    for (ui32x ui = 0; ui < 8; ui++)
    {
        const std::filesystem::path oCandidate = oDir / "src/inraceclient/tests/pictures";
        if (std::filesystem::is_directory(oCandidate))
            return oCandidate.string();
        if (!oDir.has_parent_path() || oDir.parent_path() == oDir)
            break;
        oDir = oDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}
} // namespace IRC_Test
