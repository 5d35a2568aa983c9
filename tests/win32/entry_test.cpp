// The process entry: main hands the command line and start-up facts to WinMain
// and exits with its result.
#include "scratch.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
    std::string output;
    int status = -1;
};

// shellPrefix runs before the probe in the same shell (a ulimit, say).
ProbeRun RunProbe(const std::string& arguments, const std::string& shellPrefix = "") {
    ProbeRun run;
    const std::string command = shellPrefix + "'" + VELMORA_ENTRY_PROBE + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int wait = pclose(pipe);
    if (WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
    return run;
}

TEST(Win32Entry, WinMainGetsTheStartUpAndItsResultIsTheExitStatus) {
    const ProbeRun run = RunProbe("");
    EXPECT_EQ(run.status, 7);
    EXPECT_NE(run.output.find("command line []\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("instance is the module: 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("previous instance: 0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("show command: 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("driver installed: 1\n"), std::string::npos) << run.output;
    // Formatting stays in the C locale whatever the environment says.
    EXPECT_NE(run.output.find("numeric locale: C\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ctype locale: C.UTF-8\n"), std::string::npos) << run.output;
}

TEST(Win32Entry, TheCommandLineIsWhatFollowsTheProgramName) {
    const ProbeRun run = RunProbe("one 'two words' '' three");
    EXPECT_EQ(run.status, 7);
    EXPECT_NE(run.output.find("command line [one \"two words\" \"\" three]\n"), std::string::npos) << run.output;
}

// A write past the user's limit on file sizes fails as one to a full disk
// does, and the program goes on to clean up and report it.
TEST(Win32Entry, AWritePastTheFileSizeLimitFailsAndTheProgramGoesOn) {
    fixture::ScratchFolder folder;
    const std::string path = folder.Path() + "/big";
    const ProbeRun run = RunProbe("write " + path, "ulimit -f 64; ");  // 64 blocks of 512 bytes or 1 KiB
    EXPECT_EQ(run.status, 7) << run.output;
    EXPECT_NE(run.output.find("write: File too large\n"), std::string::npos) << run.output;
}

// Memory running out throws std::bad_alloc for the framework to report,
// whatever allocator the program links: nothing aborts.
TEST(Win32Entry, AnAllocationPastTheMemoryLimitThrowsAndTheProgramGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under a limit on the address space (its shadow memory)";
#endif
    const ProbeRun run = RunProbe("allocate", "ulimit -v 300000; ");  // 300 MB of address space
    EXPECT_EQ(run.status, 7) << run.output;
    EXPECT_NE(run.output.find("new: std::bad_alloc\n"), std::string::npos) << run.output;
}

// A German locale writes 1.5 as "1,5": the probe must not.
TEST(Win32Entry, TheUsersLocaleDoesNotReachFormatting) {
    constexpr char kGerman[] = "de_DE.UTF-8";
    if (!fixture::LocaleInstalled(kGerman)) {
        GTEST_SKIP() << "the locale " << kGerman << " is not installed (Debian: locales-all)";
    }

    const ProbeRun run = RunProbe("x");
    const ProbeRun inGerman = [&] {
        fixture::ScopedEnvironment environment;
        environment.Set("LC_ALL", kGerman);
        return RunProbe("x");
    }();
    EXPECT_EQ(inGerman.status, 7);
    EXPECT_NE(inGerman.output.find("a number: 1.5\n"), std::string::npos) << inGerman.output;
    EXPECT_EQ(inGerman.output, run.output);
}

}  // namespace
