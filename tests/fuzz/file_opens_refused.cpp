// The file-opening functions of the C library, defined here so that every
// call in the process comes here first (the executable's own definitions
// come before the C library's); each hands the call on to the C library's
// own unless a FileOpensRefused is alive on the calling thread.
//
// This file defines open() itself, so the headers must declare the plain
// functions: not the fortified inline wrappers, nor open() renamed open64().
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS

#include "file_opens_refused.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

thread_local bool t_refused = false;

void RefuseIfAsked(const char* path) {
    if (!t_refused) return;
    std::fprintf(stderr, "the parser opened a file: %s\n", path != nullptr ? path : "(null)");
    std::abort();
}

// open's mode argument, there only when the flags create a file.
mode_t ModeOf(int flags, std::va_list& rest) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) {
    RefuseIfAsked(path);
    return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}

using FopenFunction = FILE* (*)(const char*, const char*);

FILE* Fopen(const char* name, const char* path, const char* mode) {
    RefuseIfAsked(path);
    static const auto libraryFopen = reinterpret_cast<FopenFunction>(dlsym(RTLD_NEXT, name));
    return libraryFopen(path, mode);
}

}  // namespace

namespace fuzz {

FileOpensRefused::FileOpensRefused() noexcept {
    t_refused = true;
}

FileOpensRefused::~FileOpensRefused() {
    t_refused = false;
}

}  // namespace fuzz

extern "C" {

int open(const char* path, int flags, ...) {
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return OpenAt(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return OpenAt(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    std::va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return OpenAt(dir, path, flags | O_LARGEFILE, mode);
}

FILE* fopen(const char* path, const char* mode) {
    return Fopen("fopen", path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    return Fopen("fopen64", path, mode);
}

}  // extern "C"
