// A numeric locale whose decimal separator is a comma, in force for the object's life. It is
// made from its binary form in a temporary folder, so tests do not depend on the machine's
// installed locales (glibc reads LC_NUMERIC alone through LOCPATH).
#pragma once
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TestSupport_CCommaLocale
{
public:
    TestSupport_CCommaLocale()
    {
        static const unsigned char a_ucNumeric[] = {
            0x14, 0x11, 0x03, 0x20, 0x06, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x23,
            0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x2c, 0x00,
            0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x54, 0x46, 0x2d, 0x38, 0x00};
        m_oFolder = std::filesystem::temp_directory_path() / ("zv_comma_locale_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_oFolder / "comma");
        std::ofstream(m_oFolder / "comma" / "LC_NUMERIC", std::ios::binary)
            .write((const char *)a_ucNumeric, sizeof(a_ucNumeric));
        const char *szOldPath = getenv("LOCPATH");
        m_bHadPath = szOldPath != nullptr;
        m_oOldPath = szOldPath ? szOldPath : "";
        setenv("LOCPATH", m_oFolder.c_str(), 1);
        m_oOldLocale = setlocale(LC_NUMERIC, nullptr);
        m_bActive = setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~TestSupport_CCommaLocale()
    {
        setlocale(LC_NUMERIC, m_oOldLocale.c_str());
        if (m_bHadPath)
            setenv("LOCPATH", m_oOldPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        std::error_code oError;
        std::filesystem::remove_all(m_oFolder, oError);
    }
    TestSupport_CCommaLocale(const TestSupport_CCommaLocale &) = delete;
    TestSupport_CCommaLocale &operator=(const TestSupport_CCommaLocale &) = delete;

    // False when the C library could not take the locale (the test then says so and skips).
    bool m_bActive = false;

private:
    std::filesystem::path m_oFolder;
    std::string m_oOldPath, m_oOldLocale;
    bool m_bHadPath = false;
};
