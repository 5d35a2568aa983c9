#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace bench {
namespace {

FILE* ReportFile() {
    static FILE* file = [] {
        const char* path = std::getenv("VELMORA_BENCH_REPORT");
        return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

std::int64_t StatusKilobytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long long kb = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::atoll(line + length + 1);
            break;
        }
    std::fclose(status);
    return kb;
}

}  // namespace

bool ReportEnabled() {
    return ReportFile() != nullptr;
}

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t PeakResidentBytes() {
    return StatusKilobytes("VmHWM") * 1024;
}

std::int64_t ResidentBytes() {
    return StatusKilobytes("VmRSS") * 1024;
}

void Report(std::string_view key, std::int64_t value) {
    if (FILE* file = ReportFile()) {
        std::fprintf(file, "%.*s %lld\n", static_cast<int>(key.size()), key.data(), static_cast<long long>(value));
        std::fflush(file);
    }
}

void Report(std::string_view key, double value) {
    if (FILE* file = ReportFile()) {
        std::fprintf(file, "%.*s %.6f\n", static_cast<int>(key.size()), key.data(), value);
        std::fflush(file);
    }
}

}  // namespace bench
