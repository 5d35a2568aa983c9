// The program's name on the command line ("velmora" for the program this
// platform was written for), which the platform puts before every line it
// writes to stderr and gives the windowing toolkit as the process's name.
//
// The process entry sets it once, from the program's version block, before
// anything else runs; until then (in a test, say) it is the name the process
// was started by, the last part of argv[0]. It is not to be changed while
// other threads may read it.
#pragma once

#include <string>
#include <string_view>

namespace base {

void SetProgramName(std::string_view name);
const std::string& ProgramName();

}  // namespace base
