/*
 * Checks CString through its public interface: UTF-16 turned into UTF-8, buffers shared between
 * copies, lengths counted in bytes, and direct buffer access. The conversion tests assign wide
 * text to a string, then compare its bytes with an expected UTF-8 string. The others change one
 * string and look at both it and its copies. Each test builds its own strings, so the tests can
 * run in any order.
 */
#include "afxstr.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

TEST(AfxString, WideTextBecomesUtf8WithLengthInBytes) {
    struct Case {
        const char* name;
        const char16_t* wide;
        std::string utf8;
    };
    const char16_t unpairedHigh[] = {u'a', 0xD83D, u'b', 0};
    const char16_t unpairedLow[] = {0xDE00, 0};
    const char16_t highAtEnd[] = {u'x', 0xD83D, 0};
    const Case cases[] = {
        {"ASCII", u"https://example.org/?q=1", "https://example.org/?q=1"},
        {"Latin-1", u"caf\u00e9 \u00fcber",
         "caf\xC3\xA9 \xC3\xBC"
         "ber"},
        {"CJK", u"\u6771\u4eac", "\xE6\x9D\xB1\xE4\xBA\xAC"},
        {"surrogate pair (emoji)", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
        {"unpaired high surrogate", unpairedHigh,
         "a\xEF\xBF\xBD"
         "b"},
        {"unpaired low surrogate", unpairedLow, "\xEF\xBF\xBD"},
        {"high surrogate at the end", highAtEnd, "x\xEF\xBF\xBD"},
        {"empty", u"", ""},
        {"null pointer", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that the empty and null cases prove that assignment clears the old
        // text.
        CString s("previous content");
        s = c.wide;
        EXPECT_EQ(std::string(s.View()), c.utf8);
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.utf8.size()));
        EXPECT_EQ(static_cast<LPCSTR>(s)[s.GetLength()], '\0');
        EXPECT_EQ(std::string(CString(c.wide).View()), c.utf8);
    }
}

// The wide text's end, and the end of its ASCII run, are found wherever
// they lie: at any alignment, with NULs just before the text and other
// units right after its NUL, with a non-ASCII character anywhere, and with
// the NUL as the last unit before a page that cannot be read.
TEST(AfxString, WideTextEndsAtItsNulWhereverItLies) {
    alignas(16) char16_t buffer[64];
    // Eight starts of two bytes each cover every char16_t position within the 16-byte alignment.
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; length < 40; ++length) {
            // An index at or past length puts no accent in the text. The third choice therefore
            // matters from length 13 on, where 13 / 3 + 8 = 12 is the last character.
            for (const std::size_t accented : {length, length / 2, length / 3 + 8}) {  // at length: none
                SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length << ", é at " << accented);
                // A scan that runs past the end would pick up z, and one that looks before the
                // start would stop at a NUL.
                std::fill(std::begin(buffer), std::end(buffer), u'z');
                std::fill(buffer, buffer + start, u'\0');
                std::string expected;
                for (std::size_t i = 0; i < length; ++i) {
                    const bool isAccented = i == accented;
                    buffer[start + i] = isAccented ? u'\u00e9' : static_cast<char16_t>(u'a' + i % 26);
                    expected += isAccented ? std::string("\xC3\xA9") : std::string(1, static_cast<char>('a' + i % 26));
                }
                buffer[start + length] = 0;
                CString s;
                s = buffer + start;
                EXPECT_EQ(std::string(s.View()), expected);
            }
        }
    }

    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    // With the second page unreadable, reading even one unit past the NUL faults instead of
    // passing unnoticed.
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    auto* endOfPage = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page);
    for (std::size_t length : {0, 1, 7, 8, 9}) {
        // Leaves room for length units and the NUL; for length 0 the text is just the NUL in the
        // page's last unit.
        char16_t* text = endOfPage - length - 1;
        std::fill(text, endOfPage - 1, u'q');
        endOfPage[-1] = 0;
        CString s;
        s = text;
        EXPECT_EQ(std::string(s.View()), std::string(length, 'q'));
    }
    munmap(pages, 2 * page);
}

TEST(AfxString, CopiesShareUntilOneChanges) {
    CString a("shared text");
    CString b(a);
    EXPECT_EQ(static_cast<LPCSTR>(a), static_cast<LPCSTR>(b));  // one buffer
    b += "!";
    EXPECT_STREQ(a, "shared text");
    EXPECT_STREQ(b, "shared text!");
    CString c = a;
    c.SetAt(0, 'S');
    EXPECT_STREQ(a, "shared text");
    EXPECT_STREQ(c, "Shared text");
}

TEST(AfxString, KeepsEmbeddedBytesAndCountsBytes) {
    const CString withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
    const CString crlf("line\r\nnext");
    EXPECT_EQ(crlf.GetLength(), 10);
    CString self("ab");
    // The source is the very buffer being grown, so its bytes must survive until they are copied.
    self += self;
    EXPECT_STREQ(self, "abab");
    CString fromNull(static_cast<LPCSTR>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
}

TEST(AfxString, BufferAccessAndFormat) {
    CString s;
    char* buffer = s.GetBuffer(16);
    // 17 is the 16 characters asked for plus the terminator.
    std::snprintf(buffer, 17, "%s", "0123456789");
    // No length is passed, so the 10 expected next has to come from the NUL that snprintf wrote.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 10);
    s.Format("%d-%s", 42, "x");
    EXPECT_STREQ(s, "42-x");
    EXPECT_EQ(CString("abcdef").Mid(2, 3), CString("cde"));
    EXPECT_EQ(CString("abcdef").Find("cd"), 2);
}

}  // namespace
