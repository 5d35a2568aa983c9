// A program for the process-entry test: its WinMain reports what it was given.
#include "headless_driver.h"
#include "windows.h"

#include <clocale>
#include <cstdio>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int showCommand) {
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
