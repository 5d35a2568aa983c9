// The one way the platform writes a line to stderr.
//
// A line is the program's name, ": " and its pieces. Pieces often quote
// what comes from outside (a profile's path, a folder's name, an error text
// that names a table of the file), so every byte that a terminal would act
// on is written escaped: the C0 and C1 control characters and DEL as \xNN,
// a backslash as \\, and every byte that is not part of valid UTF-8 as \xNN.
// A crafted profile can then neither move the cursor, retitle the window nor
// overwrite what the line said. Takes no memory, so that it can be said
// where memory has run out; a line of up to 4 KiB goes out in one write.
#pragma once

#include <initializer_list>
#include <string_view>

namespace base {

void WriteStderrLine(std::initializer_list<std::string_view> pieces) noexcept;

}  // namespace base
