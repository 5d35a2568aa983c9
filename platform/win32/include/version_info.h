// What the process entry and the framework read from the program's
// resources: the version as text (`--version`, and the installed files that
// carry it, desktop/desktop_facts), the program's name, and its strings.
#pragma once

#include "windows.h"

#include <string>
#include <string_view>

// The version block the program registered (RT_VERSION, VS_VERSION_INFO), or
// nullptr when it registered none.
const VERSION_INFO* FindVersionInfo();

// The file version as dotted numbers: "1.0.0.1".
std::string FileVersionText(const VERSION_INFO& info);

// The value of one of the block's strings ("InternalName", ...); empty when
// the block has no such string.
std::string_view VersionString(const VERSION_INFO& info, std::string_view key);

// The program's name: its version block's InternalName ("Velmora"), which
// names the module without its extension; without one, the name the process
// was started by. The framework's default application name and the caption
// of its message boxes.
std::string ProgramTitle();

// The program's name as a command: ProgramTitle() in lower case, as Linux
// names its commands ("velmora"). The process entry gives it to the platform
// (base::SetProgramName) for its stderr lines and the windowing toolkit.
std::string ProgramCommandName();

// The text of one of the program's strings (RT_STRING); empty when it has
// no such string.
std::string ProgramString(WORD id);
