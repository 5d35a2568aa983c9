#include "Resources.h"
#include "resource.h"
#include "resource_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class T>
T Read(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

TEST(ResEntries, MainDialogTemplate) {
    HRSRC found = FindResource(GetModuleHandle(NULL), MAKEINTRESOURCE(IDD_MAIN_DIALOG), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const auto* t = static_cast<const DIALOG_TEMPLATE*>(LockResource(LoadResource(GetModuleHandle(NULL), found)));
    ASSERT_EQ(t, &res::kMainDialog);

    EXPECT_TRUE(t->extended);
    EXPECT_EQ(t->style, 0x90C800C0u);
    EXPECT_EQ(t->exStyle, 0x00040000u);
    EXPECT_EQ(t->helpID, 0u);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{0, 0, 383, 202}));
    EXPECT_EQ(t->menu, nullptr);
    EXPECT_EQ(t->windowClass, nullptr);
    EXPECT_STREQ(t->title, "Velmora - Double click the list to save to history.txt");
    EXPECT_EQ(t->pointsize, 8);
    EXPECT_EQ(t->weight, 0);
    EXPECT_EQ(t->italic, 0);
    EXPECT_EQ(t->charset, 1);
    EXPECT_STREQ(t->typeface, "MS Sans Serif");

    ASSERT_EQ(t->cItems, 1);
    const DIALOG_ITEM_TEMPLATE& list = t->items[0];
    EXPECT_EQ(list.id, 1001u);
    EXPECT_STREQ(list.windowClass, "SysListView32");
    EXPECT_STREQ(list.title, "List1");
    EXPECT_EQ((std::vector<int>{list.x, list.y, list.cx, list.cy}), (std::vector<int>{7, 7, 369, 188}));
    EXPECT_EQ(list.style, 0x50810001u);
    EXPECT_EQ(list.exStyle, 0u);
    EXPECT_EQ(list.helpID, 0u);
    EXPECT_EQ(list.cbCreationData, 0);
}

TEST(ResEntries, IconGroupHoldsTwoSixteenColourImages) {
    HRSRC found = FindResource(GetModuleHandle(NULL), MAKEINTRESOURCE(IDI_MAIN_ICON), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    const auto* ico = static_cast<const unsigned char*>(LockResource(LoadResource(GetModuleHandle(NULL), found)));
    const DWORD size = SizeofResource(GetModuleHandle(NULL), found);
    ASSERT_GE(size, 6u);
    EXPECT_EQ(Read<WORD>(ico + 2), 1);  // an icon file
    ASSERT_EQ(Read<WORD>(ico + 4), 2);

    struct Expected {
        int side;
        DWORD bytes;
    };
    const Expected expected[] = {{32, 744}, {16, 296}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        const unsigned char* entry = ico + 6 + 16 * i;
        EXPECT_EQ(entry[0], expected[i].side);
        EXPECT_EQ(entry[1], expected[i].side);
        EXPECT_EQ(entry[2], 16);              // colours
        EXPECT_EQ(Read<WORD>(entry + 4), 1);  // planes
        EXPECT_EQ(Read<WORD>(entry + 6), 4);  // bits per pixel
        const DWORD bytes = Read<DWORD>(entry + 8);
        const DWORD offset = Read<DWORD>(entry + 12);
        EXPECT_EQ(bytes, expected[i].bytes);
        ASSERT_LE(offset + bytes, size);
        // The image itself agrees: a 4-bit bitmap of twice the height (colour
        // and mask).
        const unsigned char* image = ico + offset;
        EXPECT_EQ(Read<DWORD>(image), 40u);
        EXPECT_EQ(Read<LONG>(image + 4), expected[i].side);
        EXPECT_EQ(Read<LONG>(image + 8), 2 * expected[i].side);
        EXPECT_EQ(Read<WORD>(image + 12), 1);
        EXPECT_EQ(Read<WORD>(image + 14), 4);
    }
}

TEST(ResEntries, VersionBlock) {
    HRSRC found = FindResource(GetModuleHandle(NULL), MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(found, nullptr);
    const auto* v = static_cast<const VERSION_INFO*>(LockResource(LoadResource(GetModuleHandle(NULL), found)));
    EXPECT_EQ((std::vector<WORD>(v->fileVersion, v->fileVersion + 4)), (std::vector<WORD>{1, 0, 0, 1}));
    EXPECT_EQ((std::vector<WORD>(v->productVersion, v->productVersion + 4)), (std::vector<WORD>{1, 0, 0, 1}));
    EXPECT_EQ(v->fileFlagsMask, 0x3Fu);
    EXPECT_EQ(v->fileFlags, 0u);
    EXPECT_EQ(v->fileOS, 4u);
    EXPECT_EQ(v->fileType, 1u);
    EXPECT_EQ(v->fileSubtype, 0u);
    EXPECT_EQ(v->dateMS, 0u);
    EXPECT_EQ(v->dateLS, 0u);
    EXPECT_STREQ(v->stringBlock, "040904b0");
    EXPECT_EQ(v->translationLanguage, 0x0409);
    EXPECT_EQ(v->translationCodePage, 1200);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Comments", "Display IE History, double click list to grab to history.txt"},
        {"CompanyName", ""},
        {"FileDescription", "Velmora and Grabber MFC Application"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Velmora"},
        {"LegalCopyright", "Copyright (C) 2026 The Velmora developers"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Velmora.EXE"},
        {"PrivateBuild", ""},
        {"ProductName", "Velmora Application"},
        {"ProductVersion", "1, 0, 0, 1"},
        {"SpecialBuild", ""},
    };
    std::vector<std::pair<std::string, std::string>> actual;
    for (std::size_t i = 0; i < v->cStrings; ++i) actual.emplace_back(v->strings[i].key, v->strings[i].value);
    EXPECT_EQ(actual, expected);
}

}  // namespace
