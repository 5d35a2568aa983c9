// A browser's SQLite history file, as any bytes in the file: the first byte
// picks the kind of store it is read as and whether one connection or
// several read it, the rest is the database. It is opened and read to its
// last record as the service reads a snapshot.
#include "store_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr urlhistory::StoreFamily kFamilies[] = {
    urlhistory::StoreFamily::Firefox, urlhistory::StoreFamily::Chromium,    urlhistory::StoreFamily::GnomeWeb,
    urlhistory::StoreFamily::Falkon,  urlhistory::StoreFamily::Qutebrowser,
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const urlhistory::StoreFamily family = kFamilies[data[0] % std::size(kFamilies)];
    const unsigned readers = data[0] / std::size(kFamilies) % 2 == 0 ? 1 : 3;
    const std::string path = Folder() + "/store";
    for (const char* suffix : kSuffixes) unlink((path + suffix).c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
    close(fd);

    urlhistory::OpenOutcome outcome{};
    std::string error;
    if (auto cursor = urlhistory::OpenSqliteStore(path, family, outcome, error, readers)) {
        for (int pass = 0; pass < 2; ++pass) {
            while (cursor->HasRecord()) cursor->Advance();
            cursor->Rewind();
        }
    }
    return 0;
}
