// UTF-16 to UTF-8 at the edges of each UTF-8 length (one to four bytes) and
// of the surrogates, through every public way in: CString's constructor and
// assignment from wide text, and the two static conversion functions.
#include "afxstr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::u16string wide;
    std::string utf8;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"U+007F, the last one-byte character", u"\u007F", "\x7F"},
        {"U+0080, the first two-byte character", u"\u0080", "\xC2\x80"},
        {"U+07FF, the last two-byte character", u"\u07FF", "\xDF\xBF"},
        {"U+0800, the first three-byte character", u"\u0800", "\xE0\xA0\x80"},
        {"U+D7FF, just below the surrogates", u"\uD7FF", "\xED\x9F\xBF"},
        {"U+E000, just above the surrogates", u"\uE000", "\xEE\x80\x80"},
        {"U+FFFD itself", u"\uFFFD", "\xEF\xBF\xBD"},
        {"U+FFFF, the last three-byte character", u"\uFFFF", "\xEF\xBF\xBF"},
        {"U+10000, the first pair", u"\xD800\xDC00", "\xF0\x90\x80\x80"},
        {"U+10FFFF, the last pair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {"U+1F600 between letters", u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
        {"a lone high surrogate before a letter",
         u"\xD800"
         u"a",
         "\xEF\xBF\xBD"
         "a"},
        {"a lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
        {"a low surrogate before a high one: two unpaired", u"\xDFFF\xDBFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two high surrogates, the second one paired", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {"a high surrogate at the end", u"x\xDBFF", "x\xEF\xBF\xBD"},
        {"a high surrogate before a character that is no low one", u"\xD83D\u00E9", "\xEF\xBF\xBD\xC3\xA9"},
        {"every length in a row", u"\u007F\u0080\u07FF\u0800\uFFFF\xDBFF\xDFFF",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
    };
    return cases;
}

std::string Bytes(const CString& s) {
    return std::string(s.View());
}

TEST(AfxUtf8Boundaries, CStringFromWideTextHasTheExactBytesAndLength) {
    // A long ASCII run before the text and one after it, so that the text
    // also starts past the point where the ASCII run ends.
    const std::u16string before = u"https://example.org/?q=";
    const std::u16string after = u"&end";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const CString constructed(reinterpret_cast<LPCWSTR>(c.wide.c_str()));
        EXPECT_EQ(Bytes(constructed), c.utf8);
        EXPECT_EQ(constructed.GetLength(), static_cast<int>(c.utf8.size()));

        CString assigned("previous text, longer than any case here");
        assigned = reinterpret_cast<LPCWSTR>(c.wide.c_str());
        EXPECT_EQ(Bytes(assigned), c.utf8);
        EXPECT_EQ(assigned.GetLength(), static_cast<int>(c.utf8.size()));

        const std::u16string embedded = before + c.wide + after;
        const CString inText(reinterpret_cast<LPCWSTR>(embedded.c_str()));
        EXPECT_EQ(Bytes(inText), "https://example.org/?q=" + c.utf8 + "&end");
        EXPECT_EQ(inText.GetLength(), static_cast<int>(23 + c.utf8.size() + 4));
    }
}

TEST(AfxUtf8Boundaries, StaticConversionsMeasureAndWriteTheSameBytes) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto* text = reinterpret_cast<const WCHAR*>(c.wide.data());
        EXPECT_EQ(CString::Utf8Length(text, c.wide.size()), c.utf8.size());

        // A guard after the measured size shows a write past it.
        std::string out(c.utf8.size() + 4, '#');
        EXPECT_EQ(CString::Utf16ToUtf8(text, c.wide.size(), out.data()), c.utf8.size());
        EXPECT_EQ(out, c.utf8 + "####");
    }
}

TEST(AfxUtf8Boundaries, ThePairCutByTheCountIsUnpaired) {
    // The text goes on with the low surrogate, but the count ends before it.
    const std::u16string wide = u"\xD83D\xDE00";
    const auto* text = reinterpret_cast<const WCHAR*>(wide.data());
    EXPECT_EQ(CString::Utf8Length(text, 1), 3u);
    std::string out(8, '#');
    EXPECT_EQ(CString::Utf16ToUtf8(text, 1, out.data()), 3u);
    EXPECT_EQ(out, "\xEF\xBF\xBD#####");
    EXPECT_EQ(CString::Utf8Length(text, 0), 0u);
}

}  // namespace
