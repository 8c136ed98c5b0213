// The registry stand-in: keys found without case, values copied as stored, sizes answered.
#include "platform/registry/Reg_Test.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{
struct RegistryTest : testing::Test
{
    void SetUp() override { Reg_fn_vReset(); }
    void TearDown() override { Reg_fn_vReset(); }
};
} // namespace

TEST_F(RegistryTest, StartsEmpty)
{
    // Starts non-null, so the check below shows that a failed open writes null.
    HKEY hKey = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_QUERY_VALUE, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(hKey, nullptr);
}

TEST_F(RegistryTest, KeysAndValuesIgnoreCaseAndParentsExist)
{
    Reg_fn_vSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ostrane\\Game", "GameDir", "C:\\Games\\Zv");
    HKEY hKey = nullptr, hChild = nullptr;
    // The trailing separator must not count as one more, empty level.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\OSTRANE\\", 0, KEY_QUERY_VALUE, &hKey), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(hKey, "game", 0, KEY_QUERY_VALUE, &hChild), ERROR_SUCCESS);
    HKEY hOther = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Ostrane\\Game", 0, KEY_QUERY_VALUE, &hOther), ERROR_FILE_NOT_FOUND);
    // Closing the parent first checks that the child handle stands on its own.
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    char a_cBuffer[32];
    DWORD uiSize = sizeof(a_cBuffer), uiType = 0;
    ASSERT_EQ(RegQueryValueEx(hChild, "GAMEDIR", nullptr, &uiType, reinterpret_cast<BYTE *>(a_cBuffer), &uiSize), ERROR_SUCCESS);
    EXPECT_EQ(uiType, DWORD(REG_SZ));
    // Eleven characters and the terminator.
    EXPECT_EQ(uiSize, 12u);
    EXPECT_STREQ(a_cBuffer, "C:\\Games\\Zv");
    EXPECT_EQ(RegQueryValueEx(hChild, "GameExe", nullptr, nullptr, reinterpret_cast<BYTE *>(a_cBuffer), &uiSize), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Reg_fn_uiGetOpenKeyCount(), 1u);
    EXPECT_EQ(RegCloseKey(hChild), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hChild), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Reg_fn_uiGetOpenKeyCount(), 0u);
}

TEST_F(RegistryTest, SmallBufferGetsMoreDataAndUnterminatedBytesStayUnterminated)
{
    std::string oLong(300, 'x');
    Reg_fn_vSetString(HKEY_LOCAL_MACHINE, "K", "Long", oLong.c_str());
    Reg_fn_vSetValue(HKEY_LOCAL_MACHINE, "K", "Raw", REG_SZ, "abc", 3);
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", 0, KEY_QUERY_VALUE, &hKey), ERROR_SUCCESS);
    char a_cBuffer[260];
    // The fill shows where writing stopped: byte 3 must still be '#'.
    std::memset(a_cBuffer, '#', sizeof(a_cBuffer));
    DWORD uiSize = sizeof(a_cBuffer);
    EXPECT_EQ(RegQueryValueEx(hKey, "Long", nullptr, nullptr, reinterpret_cast<BYTE *>(a_cBuffer), &uiSize), ERROR_MORE_DATA);
    EXPECT_EQ(uiSize, 301u);
    uiSize = 0;
    EXPECT_EQ(RegQueryValueEx(hKey, "Long", nullptr, nullptr, nullptr, &uiSize), ERROR_SUCCESS);
    EXPECT_EQ(uiSize, 301u);
    // The size goes in and comes out, so it must be set again after holding 301.
    uiSize = sizeof(a_cBuffer);
    ASSERT_EQ(RegQueryValueEx(hKey, "Raw", nullptr, nullptr, reinterpret_cast<BYTE *>(a_cBuffer), &uiSize), ERROR_SUCCESS);
    EXPECT_EQ(uiSize, 3u);
    EXPECT_EQ(a_cBuffer[3], '#');
    RegCloseKey(hKey);
}
