// The one line on stderr for a history file that is passed over.
#pragma once

#include <string>

namespace urlhistory {

void ReportSkippedFile(const std::string& path, const std::string& reason);

}  // namespace urlhistory
