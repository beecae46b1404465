#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "linux/x11/x11_error_trap.h"
#include "linux/x11/x11_handles.h"
#include "linux/x11/x11_screen_source.h"

namespace kestrelia {
namespace {

// A System V shared-memory segment mapped into this process.
class SharedMemorySegment {
  public:
    explicit SharedMemorySegment(size_t sizeBytes) : sizeBytes_(sizeBytes) {
        id_ = shmget(IPC_PRIVATE, sizeBytes, IPC_CREAT | 0600);
        if (id_ < 0) {
            return;
        }
        void* address = shmat(id_, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            address_ = static_cast<char*>(address);
        }
    }

    ~SharedMemorySegment() {
        if (address_ != nullptr) {
            shmdt(address_);
        }
        markForRemoval();
    }

    SharedMemorySegment(const SharedMemorySegment&) = delete;
    SharedMemorySegment& operator=(const SharedMemorySegment&) = delete;

    bool mapped() const { return address_ != nullptr; }
    int id() const { return id_; }
    char* address() const { return address_; }
    size_t sizeBytes() const { return sizeBytes_; }

    // The segment then disappears once the last process detaches it.
    void markForRemoval() {
        if (id_ >= 0) {
            shmctl(id_, IPC_RMID, nullptr);
            id_ = -1;
        }
    }

  private:
    size_t sizeBytes_;
    int id_ = -1;
    char* address_ = nullptr;
};

class SharedMemorySource final : public ScreenPixelSource {
  public:
    SharedMemorySource(Display* display, int screen)
        : display_(display),
          visual_(DefaultVisual(display, screen)),
          depth_(DefaultDepth(display, screen)),
          root_(RootWindow(display, screen)) {}

    ~SharedMemorySource() override {
        if (attached_) {
            XShmDetach(display_, &segmentInfo_);
        }
    }

    // Attaches the segment on the server's side and waits for the verdict:
    // a server that cannot map it (on another machine, say) answers with an
    // error some time after XShmAttach has returned True.
    bool attach(int32_t maxWidth, int32_t maxHeight) {
        // The largest image tells how much memory any smaller one can need.
        XImageHandle largest(XShmCreateImage(
            display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segmentInfo_,
            static_cast<unsigned>(maxWidth), static_cast<unsigned>(maxHeight)));
        if (!largest) {
            return false;
        }
        segment_ = std::make_unique<SharedMemorySegment>(size_t(largest->bytes_per_line) *
                                                         size_t(largest->height));
        if (!segment_->mapped() || !prepareImage(maxWidth, maxHeight)) {
            return false;
        }
        segmentInfo_.shmid = segment_->id();
        segmentInfo_.shmaddr = segment_->address();
        segmentInfo_.readOnly = False;
        X11ErrorTrap trap(display_);
        const bool requested = XShmAttach(display_, &segmentInfo_) != False;
        attached_ = requested && !trap.syncAndCheckFailed();
        segment_->markForRemoval();
        if (!attached_) {
            return false;
        }
        layout_.bitsPerPixel = image_->bits_per_pixel;
        layout_.mostSignificantByteFirst = image_->byte_order == MSBFirst;
        layout_.redMask = static_cast<uint32_t>(image_->red_mask);
        layout_.greenMask = static_cast<uint32_t>(image_->green_mask);
        layout_.blueMask = static_cast<uint32_t>(image_->blue_mask);
        return true;
    }

    const PixelLayout& layout() const override { return layout_; }

    bool fetch(int32_t left, int32_t top, int32_t width, int32_t height) override {
        if (!prepareImage(width, height)) {
            return false;
        }
        return XShmGetImage(display_, root_, image_.get(), left, top, AllPlanes) != False;
    }

    uint8_t* pixels() override { return reinterpret_cast<uint8_t*>(segment_->address()); }
    int32_t strideBytes() const override { return image_->bytes_per_line; }

  private:
    // The image header tells the server the size to copy; the segment behind
    // it stays. A new header is made only when the visible part of the
    // region changes, which takes a change of the screen's size.
    bool prepareImage(int32_t width, int32_t height) {
        if (image_ && image_->width == width && image_->height == height) {
            return true;
        }
        XImageHandle image(XShmCreateImage(
            display_, visual_, static_cast<unsigned>(depth_), ZPixmap, segment_->address(),
            &segmentInfo_, static_cast<unsigned>(width), static_cast<unsigned>(height)));
        if (!image ||
            size_t(image->bytes_per_line) * size_t(image->height) > segment_->sizeBytes()) {
            return false;
        }
        image_ = std::move(image);
        return true;
    }

    Display* display_;
    Visual* visual_;
    int depth_;
    Window root_;
    std::unique_ptr<SharedMemorySegment> segment_;
    XShmSegmentInfo segmentInfo_{};
    bool attached_ = false;
    XImageHandle image_;
    PixelLayout layout_;
};

}  // namespace

std::unique_ptr<ScreenPixelSource> CreateSharedMemorySource(Display* display, int screen,
                                                            int32_t maxWidth, int32_t maxHeight) {
    if (XShmQueryExtension(display) == False) {
        return nullptr;
    }
    auto source = std::make_unique<SharedMemorySource>(display, screen);
    if (!source->attach(maxWidth, maxHeight)) {
        return nullptr;
    }
    return source;
}

}  // namespace kestrelia
