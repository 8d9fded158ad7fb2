#include "platform/WholeFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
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
WholeFileWriteResult PartlyWritten(int error) { return {WriteFailure::PartlyWritten, error}; }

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
  void Reset(int file) {
    if (file_ >= 0) close(file_);
    file_ = file;
  }
  int Release() { return std::exchange(file_, -1); }

 private:
  int file_;
};

// The close of a written file is the last place a write error can show.
int CloseWritten(Descriptor& file, int error) {
  if (close(file.Release()) != 0 && error == 0) error = errno;
  return error;
}

// A device or a pipe is written where it is: it cannot be replaced by a new file. A pipe's
// open waits for a reader, which may never come: a stop meanwhile ends the process at once,
// while one that comes once the text goes out waits until it is all out.
WholeFileWriteResult WriteToSpecialFile(const std::string& path, std::string_view text) {
  Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.Get() < 0) return CreateFailed(errno);
  const TSaveUnderWay saving;
  return WriteFailed(CloseWritten(file, WriteAll(file.Get(), text)));
}

// The file that a path names at the end of its links, also when that file does not exist yet,
// so that a save creates the file a link points to instead of replacing the link. False
// (ELOOP) for a chain longer than the system follows, which opening the path would refuse too.
bool FollowLinks(std::string& path) {
  constexpr int kMostLinksFollowed = 40;  // the kernel's limit
  char link[PATH_MAX];
  for (int hops = 0; hops <= kMostLinksFollowed; ++hops) {
    const ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) == sizeof link) return true;
    if (hops == kMostLinksFollowed) break;
    const std::string text(link, static_cast<size_t>(length));
    path = text[0] == '/' ? text : path.substr(0, path.rfind('/') + 1) + text;
  }
  errno = ELOOP;
  return false;
}

// A name for the temporary file beside the target, cut so that it stays within the folder's
// name limit even where the target's own name uses all of it.
std::string TemporaryName(const std::string& target) {
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kRandomLength = 6;
  constexpr size_t kSuffixLength = 1 + kRandomLength;  // ".XXXXXX"
  const size_t nameStart = target.rfind('/') + 1;  // 0 without a folder
  const std::string folder = target.substr(0, nameStart);
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t longest = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
  const size_t room = longest > kSuffixLength ? longest - kSuffixLength : 0;
  unsigned char random[kRandomLength];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    unsigned long seed = static_cast<unsigned long>(std::time(nullptr)) ^ (getpid() << 8) ^
                         reinterpret_cast<uintptr_t>(&random);
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(seed >>= 3);
  }
  std::string name = folder + target.substr(nameStart, room) + '.';
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// Makes a new file of its own beside the target, open for writing; -1 with errno where none can
// be made. The mode is the one the file is made with, so that the umask and a default ACL of
// the folder apply as they do to any new file.
int CreateTemporaryFile(const std::string& target, mode_t mode, std::string& name) {
  for (int tries = 0; tries < 100; ++tries) {
    name = TemporaryName(target);
    const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file >= 0 || errno != EEXIST) return file;
  }
  return -1;  // EEXIST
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
// setting an ACL sets the group bits. False (with errno) where any of it cannot be had.
bool TakeOverAttributes(int file, int oldFile, const struct stat& old) {
  constexpr mode_t kModeBits = 07777;
  if (fchown(file, old.st_uid, old.st_gid) != 0) return false;
  if (!CopyAttributes(oldFile, file)) return false;
  if (fchmod(file, old.st_mode & kModeBits) != 0) return false;
  struct stat now;
  if (fstat(file, &now) != 0) return false;
  errno = EPERM;
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & kModeBits) == (old.st_mode & kModeBits);
}

// Failures that writing in place cannot help with: it needs as much room.
bool IsLackOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// Failures of making or renaming the new file for want of rights, which writing the old one in
// place does not need: a folder that lets no new file in or is on a read-only mount while the
// file is not, a sticky folder, a file mounted on its own.
bool IsWantOfRights(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY;
}

// The new text goes into a file of its own beside the target and then takes the target's name,
// so that a save that fails halfway (a full disk) leaves the old file whole. With an old file
// (old and its descriptor oldFile), nothing where the new file cannot be made or renamed for
// want of rights, or cannot be made the old one's equal: the caller then writes in place.
// Without one, and for every other cause, those are failures.
std::optional<WholeFileWriteResult> ReplaceByRename(const std::string& target,
                                                    std::string_view text,
                                                    const struct stat* old, int oldFile) {
  std::string temporary;
  // Unseen by others until it is the old file's equal.
  Descriptor file(CreateTemporaryFile(target, old != nullptr ? 0600 : 0666, temporary));
  if (file.Get() < 0) {
    if (old != nullptr && IsWantOfRights(errno)) return std::nullopt;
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
  if (error == 0 && old != nullptr && !TakeOverAttributes(file.Get(), oldFile, *old)) {
    if (!IsLackOfRoom(errno)) return std::nullopt;
    error = errno;
  }
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  error = CloseWritten(file, error);
  if (error != 0) return WriteFailed(error);
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    if (old != nullptr && IsWantOfRights(errno)) return std::nullopt;
    return CreateFailed(errno);
  }
  remover.keep = true;
  return WholeFileWriteResult{};
}

// Writes the bytes at an offset; the system's error number, 0 when all of them were written.
// done: how many reached the file.
int WriteAllAt(int file, const char* bytes, size_t count, off_t offset, size_t& done) {
  done = 0;
  while (done < count) {
    const ssize_t put =
        pwrite(file, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<size_t>(put);
  }
  return 0;
}

// The old text, from a descriptor that may read it; nothing where it cannot be read.
std::optional<std::string> ReadOldText(int file, off_t size) {
  std::string text(static_cast<size_t>(size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = pread(file, text.data() + done, text.size() - done,
                              static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<size_t>(got);
  }
  return text;
}

// The file-size limit binds every byte written past it, also over old bytes.
bool PastTheFileSizeLimit(off_t end) {
  rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         static_cast<rlim_t>(end) > limit.rlim_cur;
}

// Puts the old text back over the bytes a failed write in place changed: the first touched
// ones, and the old size. False where it could not.
bool PutBackOldText(int file, const std::string& oldText, size_t touched) {
  size_t done;
  return WriteAllAt(file, oldText.data(), std::min(touched, oldText.size()), 0, done) == 0 &&
         ftruncate(file, static_cast<off_t>(oldText.size())) == 0 && fsync(file) == 0;
}

// The outcome of a write in place that failed with error once it had changed the first touched
// bytes: the old text put back where it was read and can be written again, else a file that
// holds part of the new text.
WholeFileWriteResult FailedAfterChanges(int file, int error,
                                        const std::optional<std::string>& oldText,
                                        size_t touched) {
  if (touched == 0 || (oldText && PutBackOldText(file, *oldText, touched))) {
    return WriteFailed(error);
  }
  return PartlyWritten(error);
}

// Takes the room for length bytes from offset on without changing the file's size or text; the
// system's error number, 0 when the room is there. A file system that checks the room before it
// takes any (btrfs, XFS) then refuses a lack of room before the file changes at all.
int TakeRoomPastTheEnd(int file, off_t offset, off_t length) {
  int result;
  while ((result = fallocate(file, FALLOC_FL_KEEP_SIZE, offset, length)) != 0 && errno == EINTR) {
  }
  return result == 0 ? 0 : errno;
}

// After a failed copy past the old end, which changed no old byte: the old text is whole again
// once the file has its old size, also where the cut itself finds no room (a full disk whose
// data and metadata share their room) but nothing had grown the file yet.
WholeFileWriteResult GiveUpTheCopy(int file, off_t oldSize, int error) {
  struct stat info;
  if (ftruncate(file, oldSize) == 0 || (fstat(file, &info) == 0 && info.st_size == oldSize)) {
    return WriteFailed(error);
  }
  return PartlyWritten(error);
}

off_t RoundUp(off_t size, off_t block) { return (size + block - 1) / block * block; }

// Shares nothing, so as to learn whether the file system can share this file's blocks and the
// descriptor may read them.
bool CanShareBlocks(int file, off_t size) {
  file_clone_range nothing{};
  nothing.src_fd = file;
  nothing.src_offset = static_cast<__u64>(size);  // from the end to the end
  nothing.dest_offset = static_cast<__u64>(size);
  return ioctl(file, FICLONERANGE, &nothing) == 0;
}

// Failures of a clone that the system refuses before it shares any block.
bool IsCloneRefused(int error) {
  return error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == EBADF ||
         error == ETXTBSY;
}

// A file system that copies on write needs new room for every block a write changes, also
// over old ones. Where it can share a file's blocks (btrfs, XFS), the new text is written once
// past the old end, at a block boundary, synced, and its blocks are then shared over the start
// of the file: the room the text takes is the room made sure of, so that no other program can
// take it in between. Nothing where the file system cannot share them, or the file may not be
// read to share them; the file then is as it was.
std::optional<WholeFileWriteResult> WriteBySharingBlocks(
    int file, off_t oldSize, std::string_view text, const std::optional<std::string>& oldText) {
  struct statfs volume;
  if (text.empty() || fstatfs(file, &volume) != 0 || volume.f_bsize <= 0) return std::nullopt;
  const off_t block = static_cast<off_t>(volume.f_bsize);
  const off_t size = static_cast<off_t>(text.size());
  const off_t length = RoundUp(size, block);  // a block within the file is shared whole
  // Past the old text and past the new one, since what is shared must not overlap its copy.
  const off_t staged = RoundUp(std::max(oldSize, size), block);
  if (PastTheFileSizeLimit(staged + length) || !CanShareBlocks(file, oldSize)) return std::nullopt;
  // The room first: a write that ran out of it partway would have grown the file, and a disk
  // that full may have no room left to cut it back either.
  int error = TakeRoomPastTheEnd(file, staged, length);
  if (error == EOPNOTSUPP) error = 0;
  size_t done;
  if (error == 0) error = WriteAllAt(file, text.data(), text.size(), staged, done);
  if (error == 0 && ftruncate(file, staged + length) != 0) error = errno;
  if (error == 0 && fdatasync(file) != 0) error = errno;
  if (error != 0) return GiveUpTheCopy(file, oldSize, error);
  file_clone_range share{};
  share.src_fd = file;
  share.src_offset = static_cast<__u64>(staged);
  share.src_length = static_cast<__u64>(length);
  share.dest_offset = 0;
  if (ioctl(file, FICLONERANGE, &share) != 0) {
    error = errno;
    if (IsCloneRefused(error) && ftruncate(file, oldSize) == 0) return std::nullopt;
    return FailedAfterChanges(file, error, oldText, static_cast<size_t>(length));
  }
  if (ftruncate(file, size) != 0) error = errno;
  if (error == 0 && fsync(file) != 0) error = errno;
  if (error == 0) return WholeFileWriteResult{};
  return FailedAfterChanges(file, error, oldText, static_cast<size_t>(std::max(size, oldSize)));
}

// Makes sure of the room for the whole new text before any byte of the old one changes; the
// system's error number, 0 when the room is there. The room is taken past the old end for the
// whole text, then given back for the write over the old blocks to use: by fallocate, which
// leaves the file's size and text as they are, or, where the file system has none, by writing
// the text there, synced so that a file system that allocates late shows a lack of room now.
int MakeSureOfRoom(int file, off_t oldSize, std::string_view text) {
  const off_t size = static_cast<off_t>(text.size());
  if (size == 0) return 0;
  int error = TakeRoomPastTheEnd(file, oldSize, size);
  if (error == EOPNOTSUPP) {
    size_t done;
    error = WriteAllAt(file, text.data(), text.size(), oldSize, done);
    if (error == 0 && fdatasync(file) != 0) error = errno;
  }
  // Also where the reservation failed partway, on a disk that is full.
  if (ftruncate(file, oldSize) != 0 && error == 0) error = errno;
  return error;
}

// Elsewhere the new text goes over the old blocks, once the room for it is there.
WholeFileWriteResult WriteOverOldBlocks(int file, off_t oldSize, std::string_view text,
                                        const std::optional<std::string>& oldText) {
  int error = MakeSureOfRoom(file, oldSize, text);
  if (error != 0) return WriteFailed(error);
  size_t done = 0;
  error = WriteAllAt(file, text.data(), text.size(), 0, done);
  size_t touched = done;
  if (error == 0) {
    touched = std::max(text.size(), static_cast<size_t>(oldSize));
    if (ftruncate(file, static_cast<off_t>(text.size())) != 0) error = errno;
  }
  if (error == 0 && fsync(file) != 0) error = errno;
  if (error == 0) return WholeFileWriteResult{};
  return FailedAfterChanges(file, error, oldText, touched);
}

// Lets two saves of one file in place take turns instead of cutting each other's text, and a
// read wait for the end of the save (WaitForASaveInPlace); a file system without locks is
// written all the same.
void LockForTurns(int file) {
  if (flock(file, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
  // Another program may hold the lock for as long as it likes: a stop meanwhile ends the
  // process at once, since nothing has changed yet.
  const TStopEndsWait waiting;
  while (flock(file, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// The new text over the old one in the same file, which so keeps its owner, group, mode and
// extended attributes. A save that fails before the first byte changes keeps the old text; one
// that fails later puts the old text back where it could read it. Written through the
// descriptor, without O_CREAT: a folder open to all may refuse to open another user's file by
// name with it.
WholeFileWriteResult WriteOverOldFile(Descriptor& file, std::string_view text) {
  LockForTurns(file.Get());
  struct stat info;
  if (fstat(file.Get(), &info) != 0) return WriteFailed(errno);
  if (PastTheFileSizeLimit(static_cast<off_t>(text.size()))) return WriteFailed(EFBIG);
  const std::optional<std::string> oldText = ReadOldText(file.Get(), info.st_size);
  std::optional<WholeFileWriteResult> result =
      WriteBySharingBlocks(file.Get(), info.st_size, text, oldText);
  if (!result) result = WriteOverOldBlocks(file.Get(), info.st_size, text, oldText);
  const int closeError = CloseWritten(file, 0);
  return result->ok() ? WriteFailed(closeError) : *result;
}

// A save in place holds the file's lock for the whole of its write (LockForTurns), through
// which the file may grow by a copy of the new text and shrink again: a read that shares the
// lock waits for that save's end, and takes the size only then, so as to get the old text or
// the new one whole. Another program may hold the lock for as long as it likes: a stop
// meanwhile ends the process at once, since no read is a save under way. False where the file
// system has no locks; the read then goes on without one.
bool WaitForASaveInPlace(int file) {
  for (;;) {
    if (flock(file, LOCK_SH) == 0) return true;
    if (errno != EINTR) return false;
  }
}

constexpr size_t kPipePiece = 64 * 1024;

}  // namespace

bool NamesSomething(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

WholeFileReadResult ReadWholeFile(const std::string& path, const SizeBuffer& sizeTo) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) return {ReadFailure::Open, errno};
  struct stat info;
  if (fstat(file.Get(), &info) != 0) return {ReadFailure::Read, errno};
  // A folder opens for reading here, yet holds no text.
  if (S_ISDIR(info.st_mode)) return {ReadFailure::Open, EISDIR};
  // Only a regular file is saved in place; its lock goes when the descriptor closes.
  if (S_ISREG(info.st_mode) && WaitForASaveInPlace(file.Get()) && fstat(file.Get(), &info) != 0) {
    return {ReadFailure::Read, errno};
  }
  const bool pipe = S_ISFIFO(info.st_mode);
  size_t size = static_cast<size_t>(info.st_size);
  char* buffer = sizeTo(size);
  size_t done = 0;
  int error = 0;
  for (;;) {
    if (pipe && done == size) buffer = sizeTo(size = done + kPipePiece);
    if (done >= size) break;
    const ssize_t got = read(file.Get(), buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (pipe && error == 0) sizeTo(size = done);
  if (done == size) return {};
  sizeTo(0);
  return {ReadFailure::Read, error};
}

// Replaces the file where it can, so that a failed save leaves the old file whole; where the
// replacement would not be the old file's equal, or cannot be made or renamed (a folder that
// lets no new file in, a sticky folder, a file mounted on its own), a file this process may
// write is written in place instead.
WholeFileWriteResult WriteWholeFile(const std::string& path, std::string_view text) {
  std::string target = path;
  if (!FollowLinks(target)) return CreateFailed(errno);
  struct stat info;
  if (stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return CreateFailed(errno);
    const TSaveUnderWay saving;
    return *ReplaceByRename(target, text, nullptr, -1);
  }
  if (!S_ISREG(info.st_mode)) return WriteToSpecialFile(path, text);
  // The open itself decides whether this process may write the file, not its mode bits: root
  // may write a file without write bits, and an immutable file or a read-only mount refuses
  // even root. The descriptor serves a save that cannot replace the file, which reads the old
  // text through it where it may, so as to put it back after a failed write.
  Descriptor old(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (old.Get() < 0 && errno == EACCES) old.Reset(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (old.Get() < 0) return CreateFailed(errno);
  // From the temporary file's making to its rename or removal, and through a write in place
  // that takes over where the file cannot be replaced, a stop waits.
  const TSaveUnderWay saving;
  if (const std::optional<WholeFileWriteResult> replaced =
          ReplaceByRename(target, text, &info, old.Get())) {
    return *replaced;
  }
  return WriteOverOldFile(old, text);
}

}  // namespace platform
