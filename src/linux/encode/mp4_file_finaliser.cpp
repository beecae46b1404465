/*
 * Opens the path and gives the one resulting file object to FinaliseFragmentedMp4 as both of its
 * arguments.
 */
#include "encode/mp4_file_finaliser.h"

#include "encode/posix_byte_file.h"
#include "mp4/mp4_finaliser.h"

namespace kestrelia {

CaptureError FinaliseFragmentedMp4File(const std::string& utf8Path) {
    const auto file = PosixByteFile::open(utf8Path);
    if (!file) {
        return CaptureError::WriteFailed;
    }
    return FinaliseFragmentedMp4(*file, *file);
}

}  // namespace kestrelia
