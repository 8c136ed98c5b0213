// A fresh temporary folder per test, made the program's root directory and the
// temporary folder, removed afterwards with everything in it.
#pragma once
#include "data/File.h"
#include "platform/Plat_Path.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Points the root directory and TMPDIR at a newly made folder before a test and deletes that
// folder afterwards. SetUp has to run before the helpers, since they build their paths from the
// folder name it stores. Temporary files go to a subfolder apart from the files a test writes by
// plain name, so CountTempFiles can tell whether the tested code cleaned up.
class TestDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oDir = Plat_fn_oMakeTempFile("zvdata");
        ASSERT_FALSE(m_oDir.empty());
        // The unique name comes with an existing file, which has to go before a folder can take
        // that name.
        Plat_fn_bRemoveFile(m_oDir.c_str());
        ASSERT_TRUE(Plat_fn_bMakeDirectory(m_oDir.c_str()));
        m_oOldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
        m_oTmp = m_oDir + "/tmp";
        Plat_fn_bMakeDirectory(m_oTmp.c_str());
        setenv("TMPDIR", m_oTmp.c_str(), 1);
        fn_vOverrideRootDirectory(m_oDir.c_str());
    }
    void TearDown() override
    {
        // An unset TMPDIR and an empty one were both stored as empty text, and both end up unset.
        if (m_oOldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_oOldTmp.c_str(), 1);
        // With an error code the removal reports a failure without throwing out of the teardown.
        std::error_code oError;
        std::filesystem::remove_all(m_oDir, oError);
    }
    std::string Path(const std::string &_roName) const { return m_oDir + "/" + _roName; }
    void WriteBytes(const std::string &_roName, const std::string &_roBytes) const
    {
        FILE *pFile = Plat_fn_pfOpen(Path(_roName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        fwrite(_roBytes.data(), 1, _roBytes.size(), pFile);
        fclose(pFile);
    }
    std::string ReadBytes(const std::string &_roName) const
    {
        std::string oOut;
        FILE *pFile = Plat_fn_pfOpen(Path(_roName).c_str(), "rb");
        if (!pFile)
            return oOut;
        char a_cBuf[4096];
        size_t uiN;
        while ((uiN = fread(a_cBuf, 1, sizeof(a_cBuf), pFile)) > 0)
            oOut.append(a_cBuf, uiN);
        fclose(pFile);
        return oOut;
    }
    size_t CountTempFiles() const
    {
        std::vector<Plat_SDirEntry> oEntries;
        Plat_fn_bListDirectory(m_oTmp.c_str(), oEntries);
        return oEntries.size();
    }

    std::string m_oDir;
    std::string m_oTmp;
    std::string m_oOldTmp;
};
