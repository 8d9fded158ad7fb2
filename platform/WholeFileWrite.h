// Writes a whole file in one piece, so that a write that fails keeps the old file whole: the
// text goes into a new file beside it that then takes its name, or, where the old file cannot
// be replaced by an equal (its owner, group, mode and extended attributes), over the old text
// in the same file once the room for it is there. A link is followed to the file it names, also
// one that does not exist yet; a device or a pipe is written where it is.
//
//   const platform::WholeFileWriteResult result = platform::WriteWholeFile(path, text);
//   if (result.failure == platform::WriteFailure::Create) ...  // nothing was changed
//   if (result.failure == platform::WriteFailure::Write) ...   // strerror(result.error)
//
// A stop that comes during the write waits for its end (platform/SaveUnderWay.h).
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class WriteFailure {
  None,
  Create,  // the file could not be made or opened for writing
  Write,   // writing it failed
};

struct WholeFileWriteResult {
  WriteFailure failure = WriteFailure::None;
  int error = 0;  // the system's error number, 0 without a failure
  bool ok() const { return failure == WriteFailure::None; }
};

WholeFileWriteResult WriteWholeFile(const std::string& path, std::string_view text);

}  // namespace platform
