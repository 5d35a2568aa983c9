// A browser's SQLite history file, as any bytes in the file: the first byte
// picks the kind of store it is read as, the rest is the database. It is
// opened and read to its last record as the service reads a snapshot, by one
// connection and by several sharing it, which must give the same records.
#include "store_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr urlhistory::StoreFamily kFamilies[] = {
    urlhistory::StoreFamily::Firefox,   urlhistory::StoreFamily::Chromium,    urlhistory::StoreFamily::GnomeWeb,
    urlhistory::StoreFamily::Falkon,    urlhistory::StoreFamily::Qutebrowser, urlhistory::StoreFamily::Luakit,
    urlhistory::StoreFamily::Angelfish, urlhistory::StoreFamily::Morph,
};

const char* const kSuffixes[] = {"", "-journal", "-wal", "-shm"};

// A private folder for the database file, made once and removed at exit.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = "/tmp/velmora-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    static const bool removedAtExit = std::atexit([] {
                                          for (const char* suffix : kSuffixes)
                                              unlink((Folder() + "/store" + suffix).c_str());
                                          rmdir(Folder().c_str());
                                      }) == 0;
    (void)removedAtExit;
    return folder;
}

// What a read gives: whether the store opened, and its records in order.
struct Read {
    bool opened = false;
    std::vector<std::tuple<ULONGLONG, std::int64_t, std::string, std::string>> records;
    std::string error;  // told, not compared: the texts of two ways to one failure may differ
    bool SameAs(const Read& other) const { return opened == other.opened && records == other.records; }
};

// Writes the database afresh (a read may roll back a journal in it) and
// reads it to its last record, twice, as the service reads a snapshot.
Read ReadStore(const std::string& path, const std::uint8_t* bytes, std::size_t size, urlhistory::StoreFamily family,
               unsigned readers) {
    for (const char* suffix : kSuffixes) unlink((path + suffix).c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    if (write(fd, bytes, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);

    Read read;
    urlhistory::OpenOutcome outcome{};
    auto cursor = urlhistory::OpenSqliteStore(path, family, outcome, read.error, readers);
    read.opened = cursor != nullptr;
    if (!cursor) return read;
    for (int pass = 0; pass < 2; ++pass) {
        for (; cursor->HasRecord(); cursor->Advance()) {
            const urlhistory::StoreRecord& r = cursor->Record();
            if (pass == 0)
                read.records.emplace_back(r.lastVisited, r.id, std::string(r.url ? r.url : "", r.urlBytes),
                                          std::string(r.title ? r.title : "", r.titleBytes));
        }
        if (pass == 0) read.error = cursor->Error();
        cursor->Rewind();
    }
    return read;
}

}  // namespace

// The first byte picks the kind of store; the store is read by one
// connection and by several sharing it in ranges, which must give the same
// records in the same order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const urlhistory::StoreFamily family = kFamilies[data[0] % std::size(kFamilies)];
    const std::string path = Folder() + "/store";
    const Read onePass = ReadStore(path, data + 1, size - 1, family, 1);
    const Read inRanges = ReadStore(path, data + 1, size - 1, family, 3);
    if (!onePass.SameAs(inRanges)) {
        std::fprintf(stderr, "kind %d read in ranges: %s, %zu records (%s); in one pass: %s, %zu records (%s)\n",
                     static_cast<int>(family), inRanges.opened ? "opened" : "not opened", inRanges.records.size(),
                     inRanges.error.c_str(), onePass.opened ? "opened" : "not opened", onePass.records.size(),
                     onePass.error.c_str());
        for (std::size_t i = 0; i < std::max(onePass.records.size(), inRanges.records.size()); ++i) {
            auto show = [&](const Read& r) {
                if (i >= r.records.size()) return std::string("-");
                const auto& [t, id, url, title] = r.records[i];
                return std::to_string(t) + " " + std::to_string(id) + " " + url.substr(0, 20);
            };
            std::fprintf(stderr, "%zu: %s | %s\n", i, show(onePass).c_str(), show(inRanges).c_str());
        }
        std::abort();
    }
    return 0;
}
