// The owners of Win32 handles: a handle is freed once, by its last owner,
// when the owner lets it go; a released one is left alone; a file's owner
// treats INVALID_HANDLE_VALUE, what a failed CreateFileW returns, as empty.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>

#include "platform/win32/UniqueHandle.h"

namespace {

using platform::UniqueBrush;
using platform::UniqueCoTaskMem;
using platform::UniqueFile;
using platform::UniqueFont;
using platform::UniqueRegistryKey;
using platform::UniqueWindow;

TEST(UniqueHandle, FreesGdiObjectsAndWindowsWhenReleasedByTheOwner) {
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(brush, nullptr);
    {
        UniqueBrush owner(brush);
        UniqueBrush moved = std::move(owner);
        EXPECT_FALSE(owner);
        EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    }
    EXPECT_EQ(GetObjectType(brush), 0u) << "deleted once, by the last owner";

    UniqueFont font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial"));
    HFONT kept = font.release();
    EXPECT_FALSE(font);
    EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_FONT)) << "release gives it up without deleting";
    DeleteObject(kept);

    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    UniqueWindow owner(window);
    owner.reset();
    EXPECT_FALSE(IsWindow(window));

    UniqueCoTaskMem<int> block(static_cast<int*>(CoTaskMemAlloc(sizeof(int))));
    ASSERT_TRUE(block);
    *block.get() = 7;
    block.reset();   // freed through the task allocator; a wrong free would corrupt the heap
    EXPECT_FALSE(block);
}

// Opened without sharing: a second open fails while an owner holds the file
// and succeeds once the last owner has closed it.
TEST(UniqueHandle, ClosesAFileOnceAndTakesAFailedOpenForEmpty) {
    wchar_t dir[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, dir), 0u);
    const std::wstring path = std::wstring(dir) + L"zv_owner_test.bin";
    const auto open = [&] {
        return UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    };
    UniqueFile first = open();
    ASSERT_TRUE(first);
    {
        const UniqueFile refused = open();
        EXPECT_FALSE(refused) << "the file is held";
        EXPECT_EQ(refused.get(), INVALID_HANDLE_VALUE);
        UniqueFile moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_TRUE(moved);
        EXPECT_FALSE(open()) << "the moved owner still holds it";
    }
    UniqueFile again = open();
    EXPECT_TRUE(again) << "closed by the last owner";
    again.reset();
    EXPECT_FALSE(again);
    EXPECT_NE(DeleteFileW(path.c_str()), 0);

    const UniqueFile none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), INVALID_HANDLE_VALUE);
}

TEST(UniqueHandle, AReleasedRegistryKeyStaysOpen) {
    UniqueRegistryKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_QUERY_VALUE, key.put()), ERROR_SUCCESS);
    ASSERT_TRUE(key);
    DWORD subkeys = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    HKEY kept = key.release();
    EXPECT_FALSE(key);
    EXPECT_EQ(RegCloseKey(kept), ERROR_SUCCESS) << "release gave it up without closing it";
}

}  // namespace
