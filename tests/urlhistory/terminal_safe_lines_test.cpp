// The lines on stderr quote what comes from outside (a profile's path, a
// folder's name, an error text) with every byte that a terminal acts on
// escaped, so that a crafted profile cannot rewrite what the terminal shows.
#include "history_fixture.h"
#include "program_name.h"
#include "stderr_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixture::kT;

struct EscapeCase {
    const char* name;
    std::string piece;
    std::string shown;
};

const EscapeCase kEscapeCases[] = {
    {"PlainUtf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80/x", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80/x"},
    {"EscBelCr", "a\x1b]0;owned\x07\rb", "a\\x1b]0;owned\\x07\\x0db"},
    {"TabNewlineNulDel", std::string("t\tn\nz\0d\x7f", 8), "t\\x09n\\x0az\\x00d\\x7f"},
    {"C1Controls",
     "x\xc2\x9b"
     "2J\xc2\x85y\xc2\xa0",
     "x\\xc2\\x9b2J\\xc2\\x85y\xc2\xa0"},
    {"Backslash", "a\\x1b", "a\\\\x1b"},
    {"InvalidUtf8", "\xff\xc3(\xe2\x82\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80",
     "\\xff\\xc3(\\xe2\\x82\\xed\\xa0\\x80\\xc0\\xaf\\xf4\\x90\\x80\\x80"},
    {"CutSequenceAtTheEnd", "ok\xe2\x82", "ok\\xe2\\x82"},
};

class UrlhistoryTerminalSafeLine : public testing::TestWithParam<EscapeCase> {};

TEST_P(UrlhistoryTerminalSafeLine, ShowsTheBytesATerminalActsOnEscaped) {
    std::vector<std::string> lines;
    {
        fixture::StderrCapture capture;
        base::WriteStderrLine({"before ", GetParam().piece, " after"});
        lines = capture.Lines();
    }
    EXPECT_EQ(lines, std::vector<std::string>{base::ProgramName() + ": before " + GetParam().shown + " after"});
}

INSTANTIATE_TEST_SUITE_P(Pieces, UrlhistoryTerminalSafeLine, testing::ValuesIn(kEscapeCases), fixture::CaseName());

TEST(UrlhistoryTerminalSafeLine, ALongLineIsWrittenWhole) {
    const std::string piece(20000, '\x1b');
    std::string shown;
    for (std::size_t i = 0; i < piece.size(); ++i) shown += "\\x1b";
    std::vector<std::string> lines;
    {
        fixture::StderrCapture capture;
        base::WriteStderrLine({piece});
        lines = capture.Lines();
    }
    EXPECT_EQ(lines, std::vector<std::string>{base::ProgramName() + ": " + shown});
}

// Profiles whose paths are crafted to move the cursor, retitle the window
// and overwrite the line: each store there is damaged, so its line names it.
TEST(UrlhistoryTerminalSafeLine, APathFromAProfileReachesStderrEscaped) {
    fixture::ScratchHome scratch;
    const std::string crafted = "p\x1b]0;owned\x07\r\x1b[2K";
    const std::string escaped = "p\\x1b]0;owned\\x07\\x0d\\x1b[2K";
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"),
                       "[Profile0]\nName=p\nIsRelative=1\nPath=" + crafted + "\n");
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/" + crafted + "/places.sqlite"), std::string(4096, 'x'));
    fixture::WriteFile(scratch.InHome(".config/falkon/profiles/" + crafted + "/browsedata.db"), std::string(4096, 'x'));
    fixture::WriteStore(fixture::Browser::Chromium, scratch.InHome(".config/chromium/Default/History"),
                        {{1, "https://good.example/", "Good", kT}});

    const fixture::Enumeration result = fixture::EnumerateHistory();

    EXPECT_EQ(result.records.size(), 1u);
    ASSERT_EQ(result.stderrLines.size(), 2u) << testing::PrintToString(result.stderrLines);
    for (const std::string& line : result.stderrLines) {
        EXPECT_EQ(line.find_first_of("\x1b\x07\r"), std::string::npos) << testing::PrintToString(line);
        EXPECT_NE(line.find("/" + escaped + "/"), std::string::npos) << line;
    }
}

}  // namespace
