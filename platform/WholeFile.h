// Writes a whole file in one piece, so that a write that fails keeps the old file whole: the
// text goes into a new file beside it that then takes its name, or, where the old file cannot
// be replaced by an equal (its owner, group, mode and extended attributes) or for want of
// rights to make or rename one, over the old text in the same file, under a lock, once room
// for the whole text is there, the old text put back if the write still fails. A lack of room
// is a failure, never a reason to write in place. A new file gets the rights of one made with
// mode 0666. A link is followed to the file it names, also one that does not exist yet; a chain
// longer than the system follows is refused (ELOOP). A device or a pipe is written where it is.
//
//   const platform::WholeFileWriteResult result = platform::WriteWholeFile(path, text);
//   if (result.failure == platform::WriteFailure::Create) ...  // nothing was changed
//   if (result.failure == platform::WriteFailure::Write) ...   // strerror(result.error)
//
// A stop that comes while the write makes or changes a file waits for its end
// (platform/SaveUnderWay.h); one that comes while it waits for another's lock on the file, or
// for a reader of a pipe, which may never come, ends the process at once.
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
