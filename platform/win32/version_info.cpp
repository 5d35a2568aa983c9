#include "version_info.h"

#include "program_name.h"

#include <cctype>

namespace {

// The id every program gives its version block (VS_VERSION_INFO).
constexpr WORD kVersionInfoId = 1;

}  // namespace

const VERSION_INFO* FindVersionInfo() {
    const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(kVersionInfoId), RT_VERSION);
    if (found == nullptr) return nullptr;
    return static_cast<const VERSION_INFO*>(LockResource(LoadResource(nullptr, found)));
}

std::string FileVersionText(const VERSION_INFO& info) {
    std::string text;
    for (const WORD part : info.fileVersion) {
        if (!text.empty()) text += '.';
        text += std::to_string(part);
    }
    return text;
}

std::string_view VersionString(const VERSION_INFO& info, std::string_view key) {
    for (std::size_t i = 0; i < info.cStrings; ++i) {
        const VERSION_STRING& entry = info.strings[i];
        if (entry.key != nullptr && entry.value != nullptr && key == entry.key) return entry.value;
    }
    return {};
}

std::string ProgramTitle() {
    if (const VERSION_INFO* version = FindVersionInfo()) {
        const std::string_view name = VersionString(*version, "InternalName");
        if (!name.empty()) return std::string(name);
    }
    return base::ProgramName();
}

std::string ProgramString(WORD id) {
    const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(id), RT_STRING);
    if (found == nullptr) return {};
    const auto* text = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    return text != nullptr ? std::string(text, SizeofResource(nullptr, found)) : std::string();
}

std::string ProgramCommandName() {
    std::string name = ProgramTitle();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
