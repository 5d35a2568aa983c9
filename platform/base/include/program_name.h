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

// The name of the program's desktop entry, a reverse-DNS name
// ("org.velmora.Velmora"), by which a desktop finds the program's name and
// icon for its windows. The process entry sets it from the program's
// resources; empty when the program gives none.
void SetApplicationId(std::string_view id);
const std::string& ApplicationId();

}  // namespace base
