// Qt's start: only on the first need, one clear line without a display, and
// the process locale left alone.
#include "driver_fixture.h"
#include "program_name.h"
#include "scratch.h"

#include <QColor>
#include <QImage>
#include <QtGlobal>

#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace display::qt::testing {
namespace {

class DisplayQtStartup : public DriverTest {};

TEST_F(DisplayQtStartup, QtStartsWithTheFirstWindowNotBefore) {
    driver->ProcessEvents(false);
    driver->RowsInserted(kList, 0, 1);
    EXPECT_EQ(QApplication::instance(), nullptr);
    CreateDialog(false);
    EXPECT_NE(QApplication::instance(), nullptr);
}

// How the program would open its first window or box without a display.
struct NoDisplayCase {
    const char* what;
    const char* platform;  // QT_QPA_PLATFORM, or nullptr for Qt's default
    const char* display;   // DISPLAY, or nullptr
    std::function<void(Driver&)> firstUse;
    const char* reason;  // the expected line after "cannot open a window: ", as a regex
};

void PrintTo(const NoDisplayCase& each, std::ostream* out) {
    *out << each.what;
}

class DisplayQtNoDisplay : public DisplayQtStartup, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(DisplayQtNoDisplay, PrintsOneLineAndExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without Qt started
    const NoDisplayCase& each = GetParam();
    const auto run = [&] {
        unsetenv("WAYLAND_DISPLAY");
        each.display != nullptr ? setenv("DISPLAY", each.display, 1) : unsetenv("DISPLAY");
        each.platform != nullptr ? setenv("QT_QPA_PLATFORM", each.platform, 1) : unsetenv("QT_QPA_PLATFORM");
        base::SetProgramName("probe-program");  // the line begins with the program's name
        each.firstUse(*driver);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                std::string("^probe-program: cannot open a window: ") + each.reason + "\n$");
}

const auto kOpenWindow = [](Driver& driver) {
    WindowDesc desc;
    desc.kind = WindowKind::TopLevel;
    driver.CreateWindow(1, desc, nullptr);
};
const auto kShowMessageBox = [](Driver& driver) { driver.MessageBox({0, "text", "caption"}); };
const auto kAskFontUnits = [](Driver& driver) { driver.DialogFontUnits("MS Sans Serif", 8); };

INSTANTIATE_TEST_SUITE_P(
    WithoutDisplay, DisplayQtNoDisplay,
    ::testing::Values(NoDisplayCase{"no DISPLAY, Qt's default platform", nullptr, nullptr, kOpenWindow,
                                    "no display \\(DISPLAY is not set\\)"},
                      NoDisplayCase{"no DISPLAY, X11 asked for", "xcb", nullptr, kShowMessageBox,
                                    "no display \\(DISPLAY is not set\\)"},
                      NoDisplayCase{"no DISPLAY, Wayland then X11", "wayland;xcb", "", kAskFontUnits,
                                    "no display \\(DISPLAY is not set\\)"},
                      NoDisplayCase{"a display that is not there", "xcb", ":4711", kOpenWindow,
                                    "could not connect to display :4711"},
                      NoDisplayCase{"no such platform", "nosuchplatform", nullptr, kOpenWindow,
                                    "Could not find the Qt platform plugin \"nosuchplatform\"[^\n]*"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& param) { return "Case" + std::to_string(param.index); });

// The same instant formatted as the program formats its dates.
std::string FormatTime() {
    std::tm time{};
    time.tm_year = 2021 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 4;
    time.tm_hour = 13;
    time.tm_min = 45;
    time.tm_sec = 30;
    time.tm_wday = 4;  // a Thursday
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, "%X %x %A %B", &time));
}

TEST_F(DisplayQtStartup, StartingQtDoesNotTakeTheEnvironmentsLocale) {
    if (!fixture::LocaleInstalled("de_DE.UTF-8")) {
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (Debian: locales-all)";
    }
    ASSERT_NE(std::setlocale(LC_TIME, "de_DE.UTF-8"), nullptr);
    EXPECT_EQ(FormatTime(), "13:45:30 04.03.2021 Donnerstag M\xC3\xA4rz") << "what a German LC_TIME would give";
    std::setlocale(LC_ALL, "C");

    // Qt sets the locale once per process: a fresh one, where it has not yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto startQtInGerman = [&] {
        std::setlocale(LC_CTYPE, "C.UTF-8");  // as the process start-up leaves it
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        driver->DialogFontUnits("MS Sans Serif", 8);
        std::fprintf(stderr, "%s|%s|%s|%s\n", FormatTime().c_str(), std::setlocale(LC_NUMERIC, nullptr),
                     std::setlocale(LC_COLLATE, nullptr), std::setlocale(LC_CTYPE, nullptr));
        std::fflush(stderr);
        std::_Exit(0);
    };
    // Every category as it was before.
    EXPECT_EXIT(startQtInGerman(), ::testing::ExitedWithCode(0),
                "(^|\n)13:45:30 03/04/21 Thursday March\\|C\\|C\\|C.UTF-8\n$");
}

// Qt waits forever for a thread it could not start: where the limit on
// processes, or a limit on memory that leaves no room for a thread's stack,
// leaves too few, the program says so in one line and exits.
std::size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
    return 0;
}

TEST_F(DisplayQtStartup, TooFewThreadsForQtPrintOneLineAndExitWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without Qt started
    struct Case {
        const char* limit;
        const char* reason;
    };
    const Case cases[] = {
        {"processes", "the limit on processes, ulimit -u, is reached"},
        {"memory", "the limit on processes, ulimit -u, or on memory, ulimit -v, is reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto run = [&] {
            if (std::string_view(c.limit) == "processes") {
                // The limit binds no superuser: the child runs as nobody.
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(100);
                const rlimit noMoreThreads = {1, 1};  // this process is one already
                if (setrlimit(RLIMIT_NPROC, &noMoreThreads) != 0) std::_Exit(101);
            } else {
                // Room for a few small allocations, none for a thread's stack.
                const rlim_t room = AddressSpaceInUse() + 2 * 1024 * 1024;
                const rlimit noRoomForAStack = {room, room};
                if (setrlimit(RLIMIT_AS, &noRoomForAStack) != 0) std::_Exit(101);
            }
            base::SetProgramName("probe-program");
            WindowDesc desc;
            desc.kind = WindowKind::TopLevel;
            driver->CreateWindow(1, desc, nullptr);
            std::_Exit(0);
        };
        std::string reason = c.reason;
        for (const char special : {'(', ')'})
            for (std::size_t at = reason.find(special); at != std::string::npos; at = reason.find(special, at + 2))
                reason.insert(at, 1, '\\');
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                    "^probe-program: cannot open a window: too few threads left to start one \\(" + reason + "\\)\n$");
    }
}

// Qt's own messages name things from outside (files, fonts): once Qt has
// started they go to stderr as the platform's lines do, with the program's
// name and their control characters escaped.
TEST_F(DisplayQtStartup, QtsMessagesAreWrittenAsThePlatformsLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without Qt started
    const auto run = [&] {
        base::SetProgramName("probe-program");
        WindowDesc desc;
        desc.kind = WindowKind::TopLevel;
        driver->CreateWindow(1, desc, nullptr);
        qWarning("cannot read \x1b]0;owned\x07 font");
        std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "(^|\n)probe-program: cannot read \\\\x1b\\]0;owned\\\\x07 font\n");
}

// Qt paints large areas on pooled threads. Once the window is up, painting
// starts no thread of its own: where none can start any more (here the limit
// on processes; a limit on memory the history has used up does the same),
// a smooth scaling, which Qt splits over its pool, still completes instead
// of waiting for ever for a thread that never came.
TEST_F(DisplayQtStartup, PaintingAfterStartUpNeedsNoNewThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without Qt started
    const auto run = [&] {
        alarm(30);  // a wait for ever ends the child by SIGALRM
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(100);
        base::SetProgramName("probe-program");
        WindowDesc desc;
        desc.kind = WindowKind::TopLevel;
        driver->CreateWindow(1, desc, nullptr);
        const rlimit noMoreThreads = {1, 1};
        if (setrlimit(RLIMIT_NPROC, &noMoreThreads) != 0) std::_Exit(101);
        QImage large(2048, 2048, QImage::Format_ARGB32);
        large.fill(Qt::darkCyan);
        const QImage scaled = large.scaled(1500, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        std::_Exit(scaled.pixelColor(700, 700) == QColor(Qt::darkCyan) ? 0 : 102);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace display::qt::testing
