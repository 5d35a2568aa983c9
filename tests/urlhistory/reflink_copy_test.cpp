// On a file system that shares extents between files (btrfs here, on a loop
// device), a store's private copy is a clone of the browser's file: its
// extents are shared with it, and its records are read as from any copy.
// The copy of the bytes, where the file system cannot clone (ext4, tmpfs),
// is what every other test of the service reads.
#include "history_fixture.h"
#include "snapshot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using fixture::Browser;
using fixture::Record;
using fixture::Row;

using fixture::kT;

// The program's path, looked for on PATH and in the system's own folders
// (mkfs.btrfs is in /usr/sbin, which a user's PATH may not have); "" when
// it is not there.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs a program to its end, its output to /dev/null; true when it exits 0.
bool RunProgram(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the file at path lies in extents that are all shared with another
// file, as the file system reports them (FIEMAP); "" when they are, else
// what is not so.
std::string UnsharedExtents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + path;
    constexpr std::size_t kMostExtents = 512;
    std::vector<std::uint64_t> buffer((sizeof(fiemap) + kMostExtents * sizeof(fiemap_extent)) / 8 + 1);
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kMostExtents;
    const int mapped = ioctl(fd, FS_IOC_FIEMAP, map);
    close(fd);
    if (mapped != 0) return "FIEMAP failed";
    if (map->fm_mapped_extents == 0) return "no extent";
    std::string unshared;
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
        const fiemap_extent& extent = map->fm_extents[i];
        if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) == 0)
            unshared += " extent " + std::to_string(i) + " at " + std::to_string(extent.fe_logical) + " is not shared;";
    }
    if ((map->fm_extents[map->fm_mapped_extents - 1].fe_flags & FIEMAP_EXTENT_LAST) == 0)
        unshared += " more extents than were asked for;";
    return unshared;
}

constexpr int kCannotMount = 77;

// In a child of its own mount namespace: the image mounted at mountPoint,
// a scratch home on it (HOME and TMPDIR, so the private folder too), a
// Firefox store read through the service while its copy's extents are
// looked at. Exits with the number of problems, each said on stderr, or
// kCannotMount.
[[noreturn]] void ReadAStoreOnBtrfs(const std::string& mountTool, const std::string& image,
                                    const std::string& mountPoint) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !RunProgram({mountTool, "-t", "btrfs", "-o", "loop", image, mountPoint}))
        _exit(kCannotMount);
    int problems = 0;
    const auto problem = [&](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++problems;
    };
    setenv("TMPDIR", mountPoint.c_str(), 1);
    {
        fixture::ScratchHome scratch;
        std::vector<Row> rows;
        std::vector<Record> expected;
        for (int i = 1; i <= 3000; ++i) {
            const std::string url = "https://cloned.example/" + std::to_string(i);
            rows.push_back({i, url, "cloned", kT + i});
            expected.push_back({fixture::AsciiToUtf16(url), u"cloned", fixture::Ticks(kT + i)});
        }
        const std::string store = scratch.InHome(".mozilla/firefox/p/places.sqlite");
        fixture::WriteStore(Browser::Firefox, store, rows);
        fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"),
                           "[Profile0]\nName=p\nIsRelative=1\nPath=p\n");

        IUrlHistoryStg2* history = nullptr;
        IEnumSTATURL* records = nullptr;
        if (FAILED(CoInitialize(nullptr)) ||
            CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                             reinterpret_cast<void**>(&history)) != S_OK ||
            history->EnumUrls(&records) != S_OK)
            _exit(100);
        const std::vector<std::string> folders = fixture::EntriesOf(scratch.TempDir());
        std::vector<std::string> copies;
        for (const std::string& folder : folders)
            for (const std::string& copy : fixture::EntriesOf(scratch.TempDir() + "/" + folder))
                copies.push_back(scratch.TempDir() + "/" + folder + "/" + copy + "/places.sqlite");
        if (copies.size() != 1) problem(std::to_string(copies.size()) + " copies, not one");
        for (const std::string& copy : copies)
            if (const std::string unshared = UnsharedExtents(copy); !unshared.empty())
                problem("the copy is no clone:" + unshared);

        std::vector<Record> read;
        STATURL statUrl{};
        ULONG fetched = 0;
        while (records->Next(1, &statUrl, &fetched) == S_OK) {
            read.push_back({statUrl.pwcsUrl, statUrl.pwcsTitle, FileTimeToUInt64(statUrl.ftLastVisited)});
            CoTaskMemFree(statUrl.pwcsUrl);
            CoTaskMemFree(statUrl.pwcsTitle);
        }
        if (read != expected) problem(std::to_string(read.size()) + " records read, not the 3000 of the store");
        records->Release();
        history->Release();
        CoUninitialize();
        if (!fixture::LeftInTempDir(scratch).empty()) problem("a copy was left behind");
    }
    if (umount2(mountPoint.c_str(), 0) != 0) problem("cannot unmount " + mountPoint);  // the loop device goes with it
    _exit(problems);
}

TEST(UrlhistoryReflinkCopy, OnBtrfsTheCopyIsACloneOfTheStore) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    const std::string mkfs = FindProgram("mkfs.btrfs");
    const std::string mountTool = FindProgram("mount");
    if (mkfs.empty()) GTEST_SKIP() << "mkfs.btrfs is not installed (btrfs-progs)";
    if (mountTool.empty()) GTEST_SKIP() << "mount is not installed";
    fixture::ScratchFolder folder;
    const std::string image = folder.In("btrfs.img");
    const std::string mountPoint = folder.In("mounted");
    fixture::MakeDirs(mountPoint);
    // A sparse file: 256 MiB, more than mkfs.btrfs asks for, of which only
    // what is written takes room.
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{256} << 20), 0);
    close(fd);
    if (!RunProgram({mkfs, "-q", image})) GTEST_SKIP() << "mkfs.btrfs cannot make a file system in " << image;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ReadAStoreOnBtrfs(mountTool, image, mountPoint);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    if (WEXITSTATUS(status) == kCannotMount)
        GTEST_SKIP() << "this system lets no btrfs image be mounted on a loop device";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "problems, said above";
}

}  // namespace
