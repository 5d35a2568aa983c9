// What a benchmarked process tells the benchmark: one "key value" line per
// figure, appended to the file named by VELMORA_BENCH_REPORT. Without that
// variable nothing is measured or written.
#pragma once

#include <cstdint>
#include <string_view>

namespace bench {

bool ReportEnabled();
// CLOCK_MONOTONIC in nanoseconds: the same clock in every process, so the
// benchmark can subtract the moment it started this process.
std::int64_t MonotonicNs();
// The process's peak and current resident memory (VmHWM, VmRSS) in bytes.
std::int64_t PeakResidentBytes();
std::int64_t ResidentBytes();
void Report(std::string_view key, std::int64_t value);
void Report(std::string_view key, double value);

}  // namespace bench
