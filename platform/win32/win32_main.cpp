// The process entry: start-up of the platform, then the program's WinMain.
#include "display_binding.h"
#include "program_name.h"
#include "resource_table.h"
#include "version_info.h"
#include "windows.h"

#include <malloc.h>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char kOptions[] =
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Any other argument is ignored.\n";

// The usage line, what the program does (its IDS_COMMAND_LINE_HELP string)
// and the options.
std::string UsageText() {
    std::string text = "Usage: " + base::ProgramName() + " [--help | --version]\n\n";
    if (const std::string help = ProgramString(IDS_COMMAND_LINE_HELP); !help.empty()) {
        text += help;
        if (!text.ends_with('\n')) text += '\n';
        text += '\n';
    }
    return text + kOptions;
}

// The informational options, which print and end the process before any
// window opens, so they need no display: the first one given wins. Returns
// the exit status, or nothing when the program is to run.
std::optional<int> AnswerInformationalOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help") {
            std::fputs(UsageText().c_str(), stdout);
        } else if (argument == "--version") {
            const VERSION_INFO* version = FindVersionInfo();
            std::printf("%s %s\n", base::ProgramName().c_str(),
                        version != nullptr ? FileVersionText(*version).c_str() : "(no version block)");
        } else {
            continue;
        }
        // Status 1 when the text could not be written (a closed or full output).
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return std::nullopt;
}

// The command line after the program name, as one string: arguments joined
// by spaces, those with blanks (or empty ones) in double quotes.
std::string CommandLineAfterProgram(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (!line.empty()) line += ' ';
        if (argument.empty() || argument.find_first_of(" \t") != std::string_view::npos) {
            line += '"';
            line += argument;
            line += '"';
        } else {
            line += argument;
        }
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // A line to an output whose reader has gone (velmora 2>&1 | head -1, a
    // closed log) is lost, and must not end the program with SIGPIPE, its
    // temporary files left behind: the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past the user's limit on file sizes (ulimit -f) fails
    // with EFBIG, as one to a full disk does, instead of ending the program
    // with SIGXFSZ: a history copy is skipped with its line, a save fails
    // with its message box, and neither leaves a part-written file behind.
    std::signal(SIGXFSZ, SIG_IGN);

    // The program names itself, through its resources, in everything the
    // platform writes or shows on its behalf.
    base::SetProgramName(ProgramCommandName());
    base::SetApplicationId(ProgramString(IDS_APPLICATION_ID));

    if (const std::optional<int> status = AnswerInformationalOption(argc, argv)) return *status;

    // Texts are UTF-8 throughout ("the ANSI code page"), so the C library's
    // multibyte conversions use UTF-8; everything else, number and date
    // formatting included, stays in the "C" locale whatever the environment
    // says. (Not setlocale(LC_ALL, ""): the user's locale must not change how
    // the program formats.)
    std::setlocale(LC_ALL, "C");
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");

    // A program that frees a million small blocks at once (a list of history
    // entries, once shown) leaves them in glibc's fast bins, and the next
    // large allocation then consolidates them all in one go: a quarter of a
    // second, just before the first frame. Without fast bins a freed block
    // is merged with its neighbours as it is freed.
    mallopt(M_MXFAST, 0);

    SetDisplayDriver(display::CreateDriver());

    std::string commandLine = CommandLineAfterProgram(argc, argv);
    const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);

    // Windows left open are closed and the display released while the
    // process is still whole, not from static destructors.
    SetDisplayDriver(nullptr);
    return status;
}
