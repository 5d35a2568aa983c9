#include "skipped_file.h"

#include "program_name.h"

#include <cstdio>

namespace urlhistory {

void ReportSkippedFile(const std::string& path, const std::string& reason) {
    // One write, so that the line is not interleaved with other output.
    const std::string line = base::ProgramName() + ": skipped history file " + path + ": " + reason + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace urlhistory
