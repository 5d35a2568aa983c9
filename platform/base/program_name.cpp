#include "program_name.h"

#include <cerrno>

namespace base {

namespace {

std::string& Name() {
    // glibc's copy of the last part of argv[0], set before main.
    static std::string name = program_invocation_short_name;
    return name;
}

}  // namespace

void SetProgramName(std::string_view name) {
    Name() = name;
}

const std::string& ProgramName() {
    return Name();
}

namespace {

std::string& Id() {
    static std::string id;
    return id;
}

}  // namespace

void SetApplicationId(std::string_view id) {
    Id() = id;
}

const std::string& ApplicationId() {
    return Id();
}

}  // namespace base
