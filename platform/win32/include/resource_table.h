// The process's resources: the program registers them once during static
// initialisation, and FindResource / LoadResource / LoadIcon / DialogBoxParam
// look them up later.
#pragma once

#include "windows.h"

#include <cstddef>

// One resource. `type` and `name` are strings or MAKEINTRESOURCE ids; the
// entry's pointers must stay valid for the life of the process. `data` is:
//   RT_DIALOG      a const DIALOG_TEMPLATE*
//   RT_GROUP_ICON  the bytes of a .ico file
//   RT_VERSION     a const VERSION_INFO*
//   RT_STRING      UTF-8 text, not necessarily ended by a NUL
// and `size` is the size of what `data` points to, in bytes.
struct RESOURCE_ENTRY {
    LPCSTR type;
    LPCSTR name;
    WORD language;
    const void* data;
    DWORD size;
};

// The string the process entry prints for --help after its usage line: what
// the program does, in a paragraph or two. A program without it gets the
// usage line and the options alone.
inline constexpr WORD IDS_COMMAND_LINE_HELP = 0xE100;
// The name of the program's desktop entry ("org.velmora.Velmora"), which the
// process entry gives the platform for the windows (base::SetApplicationId).
inline constexpr WORD IDS_APPLICATION_ID = 0xE101;

// Adds the entries to the table (an entry with the same type, name and language
// as an earlier one replaces it). Safe to call from a static initialiser.
void RegisterResources(const RESOURCE_ENTRY* entries, std::size_t count);
