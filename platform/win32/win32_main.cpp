// The process entry: start-up of the platform, then the program's WinMain.
#include "display_binding.h"
#include "windows.h"

#include <clocale>
#include <malloc.h>
#include <string>
#include <string_view>

namespace {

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
