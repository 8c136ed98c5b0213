// A fresh empty folder in the system's temporary folder, removed with its files at the end of a test.
#pragma once
#include "platform/Plat_Path.h"
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class Test_CTempFolder
{
public:
    Test_CTempFolder()
    {
        m_oPath = Plat_fn_oMakeTempFile("zvtest");
        Plat_fn_bRemoveFile(m_oPath.c_str());
        Plat_fn_bMakeDirectory(m_oPath.c_str());
    }
    ~Test_CTempFolder() { s_fn_vRemoveTree(m_oPath); }
    std::string m_fn_oPath(const std::string &_roName) const { return m_oPath + "/" + _roName; }
    const std::string &m_fn_roGet() const { return m_oPath; }

    static std::string s_fn_oReadFile(const std::string &_roPath)
    {
        std::string oText;
        FILE *pfFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
        if (!pfFile)
            return oText;
        char a_cBuffer[4096];
        size_t uiRead;
        while ((uiRead = fread(a_cBuffer, 1, sizeof(a_cBuffer), pfFile)) > 0)
            oText.append(a_cBuffer, uiRead);
        fclose(pfFile);
        return oText;
    }

private:
    // Links are removed, never followed: a test may link sample content into its folder.
    static void s_fn_vRemoveTree(const std::string &_roPath)
    {
        std::error_code oError;
        std::filesystem::remove_all(_roPath, oError);
    }
    std::string m_oPath;
};
