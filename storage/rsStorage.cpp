#include "storage/rsStorage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/KnownFolders.h"
#include "platform/Program.h"
#include "platform/SaveUnderWay.h"
#include "storage/rsSysUtils.h"

namespace {

bool IsFolderSeparator(char c) { return c == '/' || c == '\\'; }

size_t FilePartStart(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? 0 : last + 1;
}

std::string FolderPart(const std::string& path) { return path.substr(0, FilePartStart(path)); }
std::string FilePart(const std::string& path) { return path.substr(FilePartStart(path)); }

std::string ExtensionOf(const std::string& path) {
  const std::string file = FilePart(path);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? "" : file.substr(dot);
}

bool HasDrive(const std::string& path) { return !path.empty() && IsFolderSeparator(path[0]); }

void AddFolderSeparator(std::string& path) {
  if (!path.empty() && !IsFolderSeparator(path.back())) path += '/';
}

std::string ProgramPath() {
  char path[platform::kMaxPath];
  platform::ProgramFileName(path, sizeof path);
  return path;
}

// The same folder that the configuration code calls the application data (empty without one).
std::string UserConfigFolder() {
  char path[platform::kMaxPath];
  platform::SpecialFolderPath(platform::csidl::kAppData, path, sizeof path);
  return path;
}

// Whatever the path names is the data file. A folder there is one that cannot be read, not a
// missing one, which would load nothing without a word.
bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string SystemErrorText(int error) { return std::strerror(error); }

// A load that fails names its file, once. The text reader's own errors (a value that does not
// convert) do not name it, so the load adds it to them.
[[noreturn]] void RaiseOpenError(const std::string& path, int error) {
  throw ErsStorageError("Cannot open file \"" + path + "\". " + SystemErrorText(error));
}

[[noreturn]] void RaiseReadError(const std::string& path, const std::string& reason) {
  throw ErsStorageError("Cannot read file \"" + path + "\". " + reason);
}

void ReadWholeFile(const std::string& path, TrsMemoryStream& image) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) RaiseOpenError(path, errno);
  struct stat info;
  if (fstat(file, &info) != 0) {
    const int error = errno;
    close(file);
    RaiseReadError(path, SystemErrorText(error));
  }
  // A folder opens for reading here, yet holds no text.
  if (S_ISDIR(info.st_mode)) {
    close(file);
    RaiseOpenError(path, EISDIR);
  }
  const size_t size = static_cast<size_t>(info.st_size);
  image.SetSize(size);
  size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t got = read(file, image.Memory() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(file);
  if (done < size) {
    image.Clear();
    RaiseReadError(path, error != 0 ? SystemErrorText(error) : "Stream read error");
  }
}

// Writes the image to a descriptor from its current position; the system's error number, 0
// when all of it was written.
int WriteAll(int file, const unsigned char* bytes, size_t count) {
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

int WriteAll(int file, const TrsMemoryStream& image) {
  return WriteAll(file, image.Memory(), image.Size());
}

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw ErsStorageError("Cannot create file \"" + path + "\". " + SystemErrorText(error));
}

[[noreturn]] void RaiseWriteError(const std::string& path, int error) {
  throw ErsStorageError("Stream write error \"" + path + "\". " + SystemErrorText(error));
}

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
void WriteToSpecialFile(const std::string& path, const TrsMemoryStream& image) {
  Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.Get() < 0) RaiseCreateError(path, errno);
  const int error = CloseWritten(file, WriteAll(file.Get(), image));
  if (error != 0) RaiseWriteError(path, error);
}

// The open itself decides whether this process may write the file, not its mode bits: root
// may write a file without write bits, and an immutable file or a read-only mount refuses
// even root. The descriptor serves a save that cannot replace the file.
int OpenExistingForWriting(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (file < 0) RaiseCreateError(path, errno);
  return file;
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
// (old and its descriptor oldFile), false where the new file cannot be made, cannot be made
// the old one's equal or cannot take its name: the caller then writes in place. Without one,
// those failures raise.
bool ReplaceByRename(const std::string& path, const std::string& target,
                     const TrsMemoryStream& image, const struct stat* old, int oldFile) {
  std::string temporary = TemporaryPattern(target);
  Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
  if (file.Get() < 0) {
    if (old != nullptr) return false;
    RaiseCreateError(path, errno);
  }
  struct Remover {
    const std::string& name;
    bool keep = false;
    ~Remover() {
      if (!keep) unlink(name.c_str());
    }
  } remover{temporary};
  // The text before the attributes: a write by a user without the right clears set-id bits.
  int error = WriteAll(file.Get(), image);
  if (error == 0) {
    if (old != nullptr) {
      if (!TakeOverAttributes(file.Get(), oldFile, *old)) return false;
    } else if (fchmod(file.Get(), NewFileMode()) != 0) {
      error = errno;
    }
  }
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  error = CloseWritten(file, error);
  if (error != 0) RaiseWriteError(path, error);
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    if (old != nullptr) return false;
    RaiseCreateError(path, errno);
  }
  remover.keep = true;
  return true;
}

// Takes the room for the new text before any byte of the old one changes; the system's error
// number, 0 when the room is there. A file system that reserves nothing ahead gets the part
// past the old end first: the old bytes are then overwritten where they lie, which takes no
// new room on a file system that does not copy on write.
int ReserveRoom(int file, off_t oldSize, const TrsMemoryStream& image) {
  const off_t size = static_cast<off_t>(image.Size());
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
    error = lseek(file, oldSize, SEEK_SET) < 0
                ? errno
                : WriteAll(file, image.Memory() + oldSize, image.Size() - oldSize);
  }
  // A reservation that failed partway may hold room past the end, on a disk that is full.
  if (error != 0) (void)!ftruncate(file, oldSize);
  return error;
}

// The new text over the old one in the same file, which so keeps its owner, group, mode and
// extended attributes. A save that fails before the first byte changes keeps the old text.
// Written through the descriptor, without O_CREAT: a folder open to all may refuse to open
// another user's file by name with it.
void WriteOverOldFile(const std::string& path, Descriptor& file, const TrsMemoryStream& image) {
  struct stat info;
  if (fstat(file.Get(), &info) != 0) RaiseWriteError(path, errno);
  int error = ReserveRoom(file.Get(), info.st_size, image);
  if (error != 0) RaiseWriteError(path, error);
  if (lseek(file.Get(), 0, SEEK_SET) != 0) error = errno;
  if (error == 0) error = WriteAll(file.Get(), image);
  if (error == 0 && ftruncate(file.Get(), static_cast<off_t>(image.Size())) != 0) error = errno;
  if (error == 0 && fsync(file.Get()) != 0) error = errno;
  error = CloseWritten(file, error);
  if (error != 0) RaiseWriteError(path, error);
}

// Replaces the file where it can, so that a failed save leaves the old file whole; where the
// replacement would not be the old file's equal, or cannot be made or renamed (a folder that
// lets no new file in, a sticky folder, a file mounted on its own), a file this process may
// write is written in place instead.
void WriteWholeFile(const std::string& path, const TrsMemoryStream& image) {
  const platform::TSaveUnderWay saving;
  const std::string target = LinkTarget(path);
  struct stat info;
  if (stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) RaiseCreateError(path, errno);
    ReplaceByRename(path, target, image, nullptr, -1);
    return;
  }
  if (!S_ISREG(info.st_mode)) return WriteToSpecialFile(path, image);
  Descriptor old(OpenExistingForWriting(path));
  if (!ReplaceByRename(path, target, image, &info, old.Get())) WriteOverOldFile(path, old, image);
}

}  // namespace

// ---- TrsMemoryStream ----

void TrsMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TrsMemoryStream::Write(const void* bytes, size_t count) {
  if (count == 0) return;
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, bytes, count);
  position_ += count;
}

size_t TrsMemoryStream::Read(void* bytes, size_t count) {
  if (position_ >= data_.size()) return 0;
  if (count > data_.size() - position_) count = data_.size() - position_;
  std::memcpy(bytes, data_.data() + position_, count);
  position_ += count;
  return count;
}

// ---- TrsStreamData ----

void TrsStreamData::SetFileName(const std::string& name) {
  if (name != fileName_) fileName_ = name;
}

std::string TrsStreamData::GetFileName() const {
  std::string path;
  switch (fileDir_) {
    case fdCustom: path = FolderPart(fileName_); break;
    case fdApplication: path = FolderPart(ProgramPath()); break;
    case fdWindows: break;  // there is no such folder here
    case fdUserProfile: path = UserConfigFolder(); break;
  }
  AddFolderSeparator(path);
  if (fileDir_ != fdCustom && !fileName_.empty() && !HasDrive(fileName_)) {
    path += FolderPart(fileName_);
    AddFolderSeparator(path);
  }
  std::string name = (options_ & doAutoName) ? FilePart(ProgramPath()) : FilePart(fileName_);
  const size_t nameStart = name.find_first_not_of("/\\");
  path += nameStart == std::string::npos ? "" : name.substr(nameStart);

  std::string extension = ExtensionOf(fileName_);
  if (extension.empty()) extension = defaultExt;
  const size_t fileStart = FilePartStart(path);
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot >= fileStart) path.erase(dot);
  return path + extension;
}

void TrsStreamData::CheckCreateDirs(const std::string& path) {
  // A bounded copy, as callers know it; a cut path must not leave a folder named after a
  // cut name.
  char copy[264];
  const size_t length = path.size() < sizeof copy - 1 ? path.size() : sizeof copy - 1;
  std::memcpy(copy, path.data(), length);
  copy[length] = '\0';
  const bool cut = length < path.size();
  for (size_t i = 0; i <= length; ++i) {
    const bool atEnd = i == length;
    if (!atEnd && !IsFolderSeparator(copy[i])) continue;
    if (atEnd && cut) break;
    if (i == 0 || copy[i - 1] == ':') continue;
    const char kept = copy[i];
    copy[i] = '\0';
    mkdir(copy, 0777);  // an existing or impossible folder is passed over
    copy[i] = kept;
  }
}

void TrsStreamData::InternalLoad() {
  fileImage_.Clear();
  bool doStandard = !OnLoadFromStream;
  if (OnLoadFromStream) OnLoadFromStream(*this, fileImage_, doStandard);
  TrsMemoryStream* image = &fileImage_;
  std::string readFrom;  // the file whose text the image holds, if any
  if (doStandard) {
    const std::string path = GetFileName();
    const bool exists = FileExists(path);
    if (InternalFileLoad == iflAlways || (InternalFileLoad == iflNoRealFile && !exists)) {
      image = &internalImage_;
    } else if (exists) {
      ReadWholeFile(path, fileImage_);
      readFrom = path;
    }
  }
  image->Seek(0);
  if (image->Size() == 0) return;
  struct ImageRelease {
    TrsMemoryStream* image;
    ~ImageRelease() {
      if (image != nullptr) image->Clear();
    }
  } release{doStandard && image == &fileImage_ ? image : nullptr};
  try {
    LoadFromStream(*image);
  } catch (const ErsStorageError& error) {
    if (readFrom.empty()) throw;
    RaiseReadError(readFrom, error.what());
  }
}

void TrsStreamData::InternalSave() {
  fileImage_.Clear();
  SaveToStream(fileImage_);
  fileImage_.Seek(0);
  bool doStandard = !OnSaveToStream;
  if (OnSaveToStream) OnSaveToStream(*this, fileImage_, doStandard);
  if (!doStandard) return;
  const std::string path = GetFileName();
  if (options_ & doAutoCreateDir) CheckCreateDirs(FolderPart(path));
  WriteWholeFile(path, fileImage_);
}

void TrsStreamData::BufferFlush() {
  const int held = writeBufferPos - 1;
  if (held > 0 && writeStream != nullptr) {
    writeStream->Write(writeBuffer, static_cast<size_t>(held));
  }
  writeBufferPos = 1;
}

void TrsStreamData::BufferWrite(const void* bytes, size_t count) {
  if (count == 0) return;
  const size_t held = static_cast<size_t>(writeBufferPos - 1);
  if (count + held > kWriteBufferSize - 2) BufferFlush();
  if (count >= kWriteBufferSize) {
    if (writeStream != nullptr) writeStream->Write(bytes, count);
    return;
  }
  std::memcpy(writeBuffer + writeBufferPos - 1, bytes, count);
  writeBufferPos += static_cast<int>(count);
}

void TrsStreamData::BufferWriteFmt(int bound, const char* format, ...) {
  if (bound + writeBufferPos - 1 > kWriteBufferSize - 2) BufferFlush();
  const size_t held = static_cast<size_t>(writeBufferPos - 1);
  const size_t room = kWriteBufferSize - held;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(writeBuffer + held, room, format, args);
  va_end(args);
  if (length >= 0 && static_cast<size_t>(length) < room) {
    writeBufferPos += length;
  } else if (length > 0) {
    // Longer than the room left: format apart and write it as an ordinary piece.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    BufferWriteStr(text);
  }
  va_end(again);
}

void TrsStreamData::BufferWriteEOL() {
  if (writeBufferPos - 1 > kWriteBufferSize - 6) BufferFlush();
  writeBuffer[writeBufferPos - 1] = '\r';
  writeBuffer[writeBufferPos] = '\n';
  writeBufferPos += 2;
}
