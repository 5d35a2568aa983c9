// The program's resources as data, for the tools and tests that read them
// directly; the program itself reaches them through the resource table.
#pragma once

#include "windows.h"

#include <cstddef>

namespace res {

extern const DIALOG_TEMPLATE kMainDialog;
extern const VERSION_INFO kVersionInfo;
extern const unsigned char kMainIconIco[];  // the .ico file of icon group 128
extern const std::size_t kMainIconIcoSize;

// English (United States): the language of every resource.
inline constexpr WORD kLanguage = 0x0409;

}  // namespace res
