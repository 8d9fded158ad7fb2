#include "platform/WholeFileWrite.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/SaveUnderWay.h"

namespace platform {
namespace {

WholeFileWriteResult CreateFailed(int error) { return {WriteFailure::Create, error}; }
WholeFileWriteResult WriteFailed(int error) {
  return error == 0 ? WholeFileWriteResult{} : WholeFileWriteResult{WriteFailure::Write, error};
}

// Writes the bytes to a descriptor from its current position; the system's error number, 0
// when all of them were written.
int WriteAll(int file, const char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write(file, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int WriteAll(int file, std::string_view text) { return WriteAll(file, text.data(), text.size()); }

// Closes a descriptor when it goes, unless it was handed on.
class Descriptor {
 public:
  explicit Descriptor(int file) : file_(file) {}
  ~Descriptor() {
    if (file_ >= 0) close(file_);
  }
  Descriptor(const Descriptor&) = delete;  // one owner closes it
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return file_; }
  int Release() { return std::exchange(file_, -1); }

 private:
  int file_;
};

// The close of a written file is the last place a write error can show.
int CloseWritten(Descriptor& file, int error) {
  if (close(file.Release()) != 0 && error == 0) error = errno;
  return error;
}

// A device or a pipe is written where it is: it cannot be replaced by a new file.
WholeFileWriteResult WriteToSpecialFile(const std::string& path, std::string_view text) {
  Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.Get() < 0) return CreateFailed(errno);
  return WriteFailed(CloseWritten(file, WriteAll(file.Get(), text)));
}

// The file that a path names at the end of its links, also when that file does not exist yet,
// so that a save creates the file a link points to instead of replacing the link. A chain that
// does not end is left to the caller's stat, which reports it.
std::string LinkTarget(std::string path) {
  char link[PATH_MAX];
  for (int hops = 0; hops < 40; ++hops) {
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) == sizeof link) break;
    const std::string text(link, static_cast<size_t>(length));
    path = text[0] == '/' ? text : path.substr(0, path.rfind('/') + 1) + text;
  }
  return path;
}

// The temporary file's pattern beside the target, its name cut so that it stays within the
// folder's name limit even where the target's own name uses all of it.
std::string TemporaryPattern(const std::string& target) {
  constexpr char kSuffix[] = ".XXXXXX";
  constexpr size_t kSuffixLength = sizeof kSuffix - 1;
  const size_t nameStart = target.rfind('/') + 1;  // 0 without a folder
  const std::string folder = target.substr(0, nameStart);
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t longest = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  const size_t room = longest > kSuffixLength ? longest - kSuffixLength : 0;
  return folder + target.substr(nameStart, room) + kSuffix;
}

// The names of a file's extended attributes; false when they cannot be listed. A file system
// without them has none.
bool ListAttributes(int file, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (;;) {
    const ssize_t size = flistxattr(file, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = flistxattr(file, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // else the list grew in between
  }
  for (size_t at = 0; at < list.size(); at += names.back().size() + 1) {
    names.emplace_back(list.c_str() + at);
  }
  return true;
}

bool ReadAttribute(int file, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = fgetxattr(file, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = fgetxattr(file, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Gives the new file the old one's extended attributes and no others: a POSIX ACL that the
// new file took from its folder would grant rights the old file did not. A value the new file
// holds already is not set again, so that a label the system gave it needs no right to set.
bool CopyAttributes(int from, int to) {
  std::vector<std::string> names;
  std::vector<std::string> present;
  if (!ListAttributes(from, names) || !ListAttributes(to, present)) return false;
  for (const std::string& name : present) {
    if (std::find(names.begin(), names.end(), name) == names.end() &&
        fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  std::string value;
  std::string held;
  for (const std::string& name : names) {
    if (!ReadAttribute(from, name, value)) return false;
    if (ReadAttribute(to, name, held) && held == value) continue;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Makes the new file the old one in all but its text: owner, group, extended attributes and
// mode, in this order, since a change of owner clears set-id bits and file capabilities, and
// setting an ACL sets the group bits. False where any of it cannot be had.
bool TakeOverAttributes(int file, int oldFile, const struct stat& old) {
  constexpr mode_t kModeBits = 07777;
  if (fchown(file, old.st_uid, old.st_gid) != 0) return false;
  if (!CopyAttributes(oldFile, file)) return false;
  if (fchmod(file, old.st_mode & kModeBits) != 0) return false;
  struct stat now;
  return fstat(file, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & kModeBits) == (old.st_mode & kModeBits);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The new text goes into a file of its own beside the target and then takes the target's name,
// so that a save that fails halfway (a full disk) leaves the old file whole. With an old file
// (old and its descriptor oldFile), nothing where the new file cannot be made, cannot be made
// the old one's equal or cannot take its name: the caller then writes in place. Without one,
// those are failures.
std::optional<WholeFileWriteResult> ReplaceByRename(const std::string& target,
                                                    std::string_view text,
                                                    const struct stat* old, int oldFile) {
  std::string temporary = TemporaryPattern(target);
  Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
  if (file.Get() < 0) {
    if (old != nullptr) return std::nullopt;
    return CreateFailed(errno);
  }
  struct Remover {
    const std::string& name;
    bool keep = false;
    ~Remover() {
      if (!keep) unlink(name.c_str());
    }
  } remover{temporary};
  // The text before the attributes: a write by a user without the right clears set-id bits.
  int error = WriteAll(file.Get(), text);
  if (error == 0) {
    if (old != nullptr) {
      if (!TakeOverAttributes(file.Get(), oldFile, *old)) return std::nullopt;
    } else if (fchmod(file.Get(), NewFileMode()) != 0) {
      error = errno;
    }
  }
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  error = CloseWritten(file, error);
  if (error != 0) return WriteFailed(error);
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    if (old != nullptr) return std::nullopt;
    return CreateFailed(errno);
  }
  remover.keep = true;
  return WholeFileWriteResult{};
}

// Takes the room for the new text before any byte of the old one changes; the system's error
// number, 0 when the room is there. A file system that reserves nothing ahead gets the part
// past the old end first: the old bytes are then overwritten where they lie, which takes no
// new room on a file system that does not copy on write.
int ReserveRoom(int file, off_t oldSize, std::string_view text) {
  const off_t size = static_cast<off_t>(text.size());
  // The file-size limit binds every byte written past it, also over old bytes.
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    return EFBIG;
  }
  if (size == 0) return 0;
  int result;
  while ((result = fallocate(file, FALLOC_FL_KEEP_SIZE, 0, size)) != 0 && errno == EINTR) {
  }
  if (result == 0) return 0;
  int error = errno;
  if (error == EOPNOTSUPP) {
    if (size <= oldSize) return 0;
    error = lseek(file, oldSize, SEEK_SET) < 0 ? errno : WriteAll(file, text.substr(oldSize));
  }
  // A reservation that failed partway may hold room past the end, on a disk that is full.
  if (error != 0) (void)!ftruncate(file, oldSize);
  return error;
}

// The new text over the old one in the same file, which so keeps its owner, group, mode and
// extended attributes. A save that fails before the first byte changes keeps the old text.
// Written through the descriptor, without O_CREAT: a folder open to all may refuse to open
// another user's file by name with it.
WholeFileWriteResult WriteOverOldFile(Descriptor& file, std::string_view text) {
  struct stat info;
  if (fstat(file.Get(), &info) != 0) return WriteFailed(errno);
  int error = ReserveRoom(file.Get(), info.st_size, text);
  if (error != 0) return WriteFailed(error);
  if (lseek(file.Get(), 0, SEEK_SET) != 0) error = errno;
  if (error == 0) error = WriteAll(file.Get(), text);
  if (error == 0 && ftruncate(file.Get(), static_cast<off_t>(text.size())) != 0) error = errno;
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  return WriteFailed(CloseWritten(file, error));
}

}  // namespace

// Replaces the file where it can, so that a failed save leaves the old file whole; where the
// replacement would not be the old file's equal, or cannot be made or renamed (a folder that
// lets no new file in, a sticky folder, a file mounted on its own), a file this process may
// write is written in place instead.
WholeFileWriteResult WriteWholeFile(const std::string& path, std::string_view text) {
  const TSaveUnderWay saving;
  const std::string target = LinkTarget(path);
  struct stat info;
  if (stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return CreateFailed(errno);
    return *ReplaceByRename(target, text, nullptr, -1);
  }
  if (!S_ISREG(info.st_mode)) return WriteToSpecialFile(path, text);
  // The open itself decides whether this process may write the file, not its mode bits: root
  // may write a file without write bits, and an immutable file or a read-only mount refuses
  // even root. The descriptor serves a save that cannot replace the file.
  Descriptor old(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (old.Get() < 0) return CreateFailed(errno);
  if (const std::optional<WholeFileWriteResult> replaced =
          ReplaceByRename(target, text, &info, old.Get())) {
    return *replaced;
  }
  return WriteOverOldFile(old, text);
}

}  // namespace platform
