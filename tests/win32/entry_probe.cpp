// A program for the process-entry test: its WinMain reports what it was given.
#include "headless_driver.h"
#include "windows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

// Writes 1 MiB to path and says how the write ended.
void WriteAMebibyte(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> bytes(1 << 20, 'x');
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    std::printf("write: %s\n", done == bytes.size() ? "whole" : std::strerror(errno));
}

// Asks operator new for more memory than the process may have (1 GiB) and
// says how that ended.
void AllocateAGibibyte() {
    try {
        auto* bytes = new char[std::size_t{1} << 30];
        bytes[0] = 1;
        std::printf("new: allocated\n");
        delete[] bytes;
    } catch (const std::bad_alloc&) {
        std::printf("new: std::bad_alloc\n");
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int showCommand) {
    constexpr std::string_view kWrite = "write ";
    if (std::string_view(commandLine).starts_with(kWrite)) WriteAMebibyte(commandLine + kWrite.size());
    if (std::string_view(commandLine) == "allocate") AllocateAGibibyte();
    std::printf("command line [%s]\n", commandLine);
    std::printf("instance is the module: %d\n", instance != nullptr && instance == GetModuleHandleA(nullptr));
    std::printf("previous instance: %d\n", prevInstance != nullptr);
    std::printf("show command: %d\n", showCommand);
    std::printf("driver installed: %d\n", display::HeadlessDriver::Instance() != nullptr);
    std::printf("numeric locale: %s\n", std::setlocale(LC_NUMERIC, nullptr));
    std::printf("ctype locale: %s\n", std::setlocale(LC_CTYPE, nullptr));
    std::printf("a number: %.1f\n", 1.5);
    // A window left open is the platform's to close before the process ends.
    CreateWindowExA(0, WC_DIALOG, "left open", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    return 7;
}
