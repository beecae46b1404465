#pragma once

#include <memory>
#include <string>

#include "core/capture/capture_error.h"
#include "core/mp4/byte_file.h"

namespace kestrelia {

// The file a recording is written into, open and held from its creation
// until it is let go, so that recovery never touches it meanwhile. Its bytes
// are written by the recording's writer thread; everything else runs on the
// thread that starts and stops the recording, never at the same time as a
// call of the other thread changes the same thing. Never reopened by name:
// once moved or deleted while recorded, its name may be another's.
class RecordingFile {
  public:
    // Closes the file as it stands: a recording left unfinished is the next
    // start's recovery's to finish.
    virtual ~RecordingFile() = default;

    virtual ByteFile& bytes() = 0;

    // Deletes the file, through what holds it or by a name that still
    // leads to it, never by a name that may be another's now. For a
    // recording that never got going, or a replacement not to be used.
    virtual void discard() = 0;

    // Whether the name the file was made under is known no longer to lead
    // to it: moved, its folder renamed, deleted. A file without a name (a
    // replacement not yet in place) was not moved.
    virtual bool wasMoved() = 0;

    // A file made by RecordingFiles::createReplacing takes its target's
    // place, its contents handed to the disk first; from then on it is an
    // ordinary recording at that path. On failure it stays where it was,
    // and the target as it was.
    virtual CaptureError moveOverTarget() = 0;
};

// Where a platform makes recording files.
class RecordingFiles {
  public:
    virtual ~RecordingFiles() = default;

    // Creates path, which must not exist yet: a recording is never written
    // over another file. Null with the reason in error.
    virtual std::unique_ptr<RecordingFile> createNew(const std::u16string& path,
                                                     CaptureError& error) = 0;

    // Creates, in targetPath's folder, a file that is to take targetPath's
    // place only once moveOverTarget is called; where the file system allows
    // without any name, so that a crash before then leaves nothing behind.
    // targetPath itself is not touched. Null with the reason in error.
    virtual std::unique_ptr<RecordingFile> createReplacing(const std::u16string& targetPath,
                                                           CaptureError& error) {
        static_cast<void>(targetPath);
        error = CaptureError::OutputUnwritable;
        return nullptr;
    }
};

}  // namespace kestrelia
