// Reads and writes a whole file in one piece.
//
// The read copies everything the file holds into a buffer that the caller sizes: a pipe (a
// name the shell gives a command's output, a FIFO), which has no size, holds what comes until
// its writer ends. A read of a file that a save writes in place (below), in this program or
// another, waits for that save's end, so that it gets the old text or the new one whole.
//
//   if (!platform::NamesSomething(path)) ...  // missing: nothing to read
//   const platform::WholeFileReadResult read = platform::ReadWholeFile(
//       path, [&](size_t size) { buffer.resize(size); return buffer.data(); });
//
// The write keeps the old file whole when it fails: the text goes into a new file beside it
// that then takes its name, or, where the old file cannot be replaced by an equal (its owner,
// group, mode and extended attributes) or for want of rights to make or rename one, over the
// old text in the same file, under a lock, once room for the whole text is there, the old
// text put back if the write still fails. Where the file system can share a file's blocks, that
// text is written once past the old end and its blocks shared over the start, so that the room
// made sure of is the room the write uses. A lack of room is a failure, never a reason to write
// in place. A new file gets the rights of one made with mode 0666. A link is followed to the
// file it names, also one that does not exist yet; a chain longer than the system follows is
// refused (ELOOP). A device or a pipe is written where it is.
//
//   const platform::WholeFileWriteResult result = platform::WriteWholeFile(path, text);
//   if (result.failure == platform::WriteFailure::Create) ...  // nothing was changed
//   if (result.failure == platform::WriteFailure::Write) ...   // strerror(result.error)
//
// A stop that comes while the write makes or changes a file waits for its end
// (platform/SaveUnderWay.h); one that comes while it waits for another's lock on the file, or
// for a reader of a pipe, which may never come, ends the process at once, as one does while a
// read waits for a save in place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Whether the path names anything at all. A folder there, or a path that cannot be examined (a
// chain of links too long to follow, a folder that may not be searched), names something that
// cannot be read, which the read then says; only a name that leads nowhere names nothing.
bool NamesSomething(const std::string& path);

enum class ReadFailure {
  None,
  Open,  // the file could not be opened, or is a folder (EISDIR)
  Read,  // reading it failed; error 0: it gave fewer bytes than its size
};

struct WholeFileReadResult {
  ReadFailure failure = ReadFailure::None;
  int error = 0;  // the system's error number, or 0
  bool ok() const { return failure == ReadFailure::None; }
};

// Sizes the buffer to hold size bytes and answers where they go; what it held before that
// size stays. The last call gives the size of the text, also after a failure (0 then).
using SizeBuffer = std::function<char*(size_t size)>;

WholeFileReadResult ReadWholeFile(const std::string& path, const SizeBuffer& sizeTo);

enum class WriteFailure {
  None,
  Create,         // the file could not be made or opened for writing
  Write,          // writing it failed
  PartlyWritten,  // writing it in place failed and the old text could not be put back: the
                  // file holds part of the new text
};

struct WholeFileWriteResult {
  WriteFailure failure = WriteFailure::None;
  int error = 0;  // the system's error number, 0 without a failure
  bool ok() const { return failure == WriteFailure::None; }
};

WholeFileWriteResult WriteWholeFile(const std::string& path, std::string_view text);

}  // namespace platform
