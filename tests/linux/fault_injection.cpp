// Faults that the end-to-end tests inject into the real programs through
// LD_PRELOAD, where bringing them about for real would take a special file
// system, X server or a slower machine. KESTRELIA_FAULTS names them,
// separated by commas:
//   no-unnamed-files  open(O_TMPFILE) fails with EOPNOTSUPP, as on a file
//                     system that cannot make files without a name
//   no-screen-image   every read of the screen's image through shared
//                     memory (as the recorder reads Xvfb's) fails, as from
//                     an X server that refuses the request
//   held-drain        an encoder asked to drain (libavcodec's
//                     avcodec_send_frame without a frame, as at the end of
//                     a recording) first waits until the file named by
//                     KESTRELIA_DRAIN_GATE exists, at most five minutes: a
//                     finish as slow as the test needs
// Everything else goes to the real functions.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool Injected(std::string_view fault) {
    const char* faults = std::getenv("KESTRELIA_FAULTS");
    if (faults == nullptr) {
        return false;
    }
    std::string_view list(faults);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (list.substr(0, comma) == fault) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool TakesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

using OpenFunction = int (*)(const char*, int, ...);

int OpenWith(const char* name, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && Injected("no-unnamed-files")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Real<OpenFunction>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    return OpenWith("open64", path, flags, mode);
}

// libavcodec's, declared here so that no FFmpeg header is needed.
using SendFrame = int (*)(void*, const void*);
int avcodec_send_frame(void* encoder, const void* frame) {
    const char* gate = std::getenv("KESTRELIA_DRAIN_GATE");
    if (frame == nullptr && gate != nullptr && Injected("held-drain")) {
        struct stat status {};
        for (int waitedMs = 0; waitedMs < 300'000 && stat(gate, &status) != 0; waitedMs += 10) {
            usleep(10'000);
        }
    }
    return Real<SendFrame>("avcodec_send_frame")(encoder, frame);
}

// Xlib's, declared here with the same calling convention, so that no X
// header is needed: Bool is int, Drawable an unsigned long.
using ShmGetImage = int (*)(void*, unsigned long, void*, int, int, unsigned long);
int XShmGetImage(void* display, unsigned long drawable, void* image, int x, int y,
                 unsigned long planes) {
    if (Injected("no-screen-image")) {
        return 0;
    }
    return Real<ShmGetImage>("XShmGetImage")(display, drawable, image, x, y, planes);
}

}  // extern "C"
