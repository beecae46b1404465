/*
 * Makes a private folder and, inside it, a new file that an installer is downloaded into, and
 * later keeps or removes both. Create builds the folder with mkdtemp and opens the file
 * exclusively. The transfer thread calls write and then finish, and the destructor removes the
 * file and folder unless keep was called. fd_ drops to -1 after finish, a failed write or close,
 * and every later write then returns false.
 */
#include "linux/update/installer_download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/update/download_plan.h"
#include "linux/update/utf8_encode.h"

namespace kestrelia {

// An unset, empty or relative TMPDIR falls back to /tmp.
std::string TemporaryDirectory() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/') {
        return tmpdir;
    }
    return "/tmp";
}

std::unique_ptr<InstallerDownloadFile> InstallerDownloadFile::Create(
    std::u16string_view url, const std::string& parentDirectory) {
    // The name is plain ASCII by construction; the conversion cannot fail.
    const std::optional<std::string> name = EncodeUtf8Exactly(InstallerFileNameFromUrl(url));
    if (!name) {
        return nullptr;
    }
    // mkdtemp replaces the trailing six X characters in place, so it needs a mutable,
    // NUL-terminated copy.
    std::string pattern = parentDirectory + "/kestrelia-update-XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (mkdtemp(folder.data()) == nullptr) {
        return nullptr;
    }
    std::string folderPath(folder.data());
    std::string path = folderPath + "/" + *name;
    // O_EXCL: never open something that was already there, a link least of all.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0700);
    if (fd < 0) {
        ::rmdir(folderPath.c_str());
        return nullptr;
    }
    return std::unique_ptr<InstallerDownloadFile>(
        new InstallerDownloadFile(std::move(folderPath), std::move(path), fd));
}

InstallerDownloadFile::~InstallerDownloadFile() {
    if (kept_) {
        // A kept download only gives up its descriptor; the path and folder stay on disk.
        close();
    } else {
        discard();
    }
}

bool InstallerDownloadFile::write(const uint8_t* data, size_t sizeBytes) {
    while (sizeBytes > 0 && fd_ >= 0) {
        const ssize_t written = ::write(fd_, data, sizeBytes);
        // An interrupted write retries the same bytes, and a short write advances data past what
        // was written.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A return of zero also fails here, so the loop cannot spin forever.
        if (written <= 0) {
            // A file with a hole in it must never be finished as whole.
            close();
            return false;
        }
        data += written;
        sizeBytes -= static_cast<size_t>(written);
    }
    return fd_ >= 0;
}

bool InstallerDownloadFile::finish() {
    if (fd_ < 0) {
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    // Close runs even when fsync failed, so the descriptor is always released.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
}

void InstallerDownloadFile::discard() {
    close();
    // removed_ stops a second call, such as the destructor's after an explicit discard, from
    // unlinking again.
    if (!removed_) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
        removed_ = true;
    }
}

void InstallerDownloadFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace kestrelia
