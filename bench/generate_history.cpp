// velmora-generate-history HOME ENTRIES [SEED]: writes a Firefox and a
// Chromium history of ENTRIES visible entries under the new folder HOME.
#include "history_generator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s HOME ENTRIES [SEED]\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path home = argv[1];
        if (std::filesystem::exists(home)) {
            std::fprintf(stderr, "%s exists already; give a new folder\n", argv[1]);
            return 2;
        }
        const bench::GeneratedHistory h =
            bench::GenerateHistory(home, std::stoll(argv[2]), argc == 4 ? std::stoull(argv[3]) : 1);
        std::printf("%s: %lld visible (firefox %lld, chromium %lld), %lld hidden, %lld never visited, "
                    "%lld empty titles, %lld non-ASCII titles\n",
                    argv[1], static_cast<long long>(h.firefoxVisible + h.chromiumVisible),
                    static_cast<long long>(h.firefoxVisible), static_cast<long long>(h.chromiumVisible),
                    static_cast<long long>(h.hidden), static_cast<long long>(h.neverVisited),
                    static_cast<long long>(h.emptyTitles), static_cast<long long>(h.nonAsciiTitles));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
