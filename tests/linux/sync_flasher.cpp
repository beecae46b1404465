// sync_flasher FIFO: for the sound sync test. Covers the screen with a black
// window and feeds FIFO (a PulseAudio pipe source: 48 kHz mono 16-bit) with
// silence in real time. Each line "flip" on standard input turns the window
// white (or back) and, the moment the X server has drawn it, writes a 5 ms
// click into the FIFO; it then answers "flipped". Ends at end of input.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int64_t kRate = 48'000;
constexpr int64_t kClickFrames = kRate / 200;
// The FIFO is kept this far ahead of the clock, so that the server never
// runs dry between two writes.
constexpr int64_t kLeadFrames = kRate / 100;

using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const std::vector<int16_t>& samples) {
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    size_t left = samples.size() * sizeof(int16_t);
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EAGAIN) {
            return true;  // nobody reads (the source is suspended): dropped
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sync_flasher FIFO\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0,
                      static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);

    const int fifo = open(argv[1], O_WRONLY);
    // Never blocked: a source that no recorder reads is suspended and stops
    // reading, and the end of input must still be seen.
    if (fifo < 0 || fcntl(fifo, F_SETFL, O_NONBLOCK) < 0) {
        return 1;
    }
    const Clock::time_point start = Clock::now();
    int64_t framesWritten = 0;
    const auto fillUntilNow = [&] {
        const int64_t due =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() *
                kRate / 1'000'000 +
            kLeadFrames;
        if (due > framesWritten) {
            const std::vector<int16_t> silence(static_cast<size_t>(due - framesWritten), 0);
            framesWritten = due;
            return WriteAll(fifo, silence);
        }
        return true;
    };
    bool white = false;
    std::string line;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 5) < 0) {
            return 1;
        }
        if (!fillUntilNow()) {
            return 1;
        }
        if ((input.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got <= 0) {
            return 0;
        }
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "flip") {
            white = !white;
            XSetWindowBackground(display, window,
                                 white ? WhitePixel(display, screen) : BlackPixel(display, screen));
            XClearWindow(display, window);
            XSync(display, False);
            // The click goes right behind the sound already queued ahead of
            // the clock, which is where the present instant will be.
            std::vector<int16_t> click(static_cast<size_t>(kClickFrames));
            for (size_t i = 0; i < click.size(); ++i) {
                click[i] = (i / 12) % 2 == 0 ? 24'000 : -24'000;
            }
            if (!fillUntilNow() || !WriteAll(fifo, click)) {
                return 1;
            }
            framesWritten += kClickFrames;
            std::printf("flipped\n");
            std::fflush(stdout);
        }
        line.clear();
    }
}
