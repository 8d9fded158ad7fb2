#include "storage/rsStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/KnownFolders.h"
#include "platform/Program.h"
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

// A folder is not a data file: it loads as a missing one.
bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string SystemErrorText(int error) { return std::strerror(error); }

void ReadWholeFile(const std::string& path, TrsMemoryStream& image) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    throw ErsStorageError("Cannot open file \"" + path + "\". " + SystemErrorText(errno));
  }
  struct stat info;
  if (fstat(file, &info) != 0) {
    close(file);
    throw ErsStorageError("Stream read error");
  }
  const size_t size = static_cast<size_t>(info.st_size);
  image.SetSize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(file, image.Memory() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(file);
  if (done < size) {
    image.Clear();
    throw ErsStorageError("Stream read error");
  }
}

// Writes the image to a descriptor; false when not all of it could be written.
bool WriteAll(int file, const TrsMemoryStream& image) {
  size_t done = 0;
  while (done < image.Size()) {
    const ssize_t put = write(file, image.Memory() + done, image.Size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw ErsStorageError("Cannot create file \"" + path + "\". " + SystemErrorText(error));
}

void WriteAndClose(int file, const TrsMemoryStream& image) {
  const bool written = WriteAll(file, image);
  const bool closed = close(file) == 0;
  if (!written || !closed) throw ErsStorageError("Stream write error");
}

// A device or a pipe is written where it is: it cannot be replaced by a new file.
void WriteInPlace(const std::string& path, const TrsMemoryStream& image) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) RaiseCreateError(path, errno);
  WriteAndClose(file, image);
}

// The open itself decides whether this process may write the file, not its mode bits: root
// may write a file without write bits, and an immutable file or a read-only mount refuses
// even root. The descriptor serves a save that cannot replace the file.
int OpenExistingForWriting(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (file < 0) RaiseCreateError(path, errno);
  return file;
}

// Written through the descriptor, without O_CREAT: a folder open to all may refuse to open
// another user's file by name with it.
void WriteOverOldFile(int file, const TrsMemoryStream& image) {
  if (ftruncate(file, 0) != 0) {
    close(file);
    throw ErsStorageError("Stream write error");
  }
  WriteAndClose(file, image);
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
  int Release() { return std::exchange(file_, -1); }

 private:
  int file_;
};

bool LacksRights(int error) { return error == EACCES || error == EPERM; }

// Root saving another user's file gives it back to that user; anyone else keeps at least the
// group where they belong to it. What cannot be kept is left as it is: the text matters more.
void KeepOwnerAndGroup(int file, const struct stat& old) {
  if (fchown(file, old.st_uid, old.st_gid) == 0) return;
  (void)!fchown(file, static_cast<uid_t>(-1), old.st_gid);
}

// The new text goes into a file of its own beside the old one and then takes the old one's
// name, so that a save that fails halfway (a full disk) leaves the old file whole. Where the
// folder's rights allow no new file there, or no replacing of the old one, a file this
// process may write is written where it is instead.
void WriteWholeFile(const std::string& path, const TrsMemoryStream& image) {
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return WriteInPlace(path, image);
  Descriptor old(exists ? OpenExistingForWriting(path) : -1);
  // Through a link, the file it names is replaced and the link stays.
  std::string target = path;
  if (char* resolved = exists ? realpath(path.c_str(), nullptr) : nullptr) {
    target = resolved;
    std::free(resolved);
  }
  std::string temporary = target + ".XXXXXX";
  const int file = mkostemp(temporary.data(), O_CLOEXEC);
  if (file < 0) {
    const int error = errno;
    if (exists && LacksRights(error)) return WriteOverOldFile(old.Release(), image);
    RaiseCreateError(path, error);
  }
  mode_t mode;
  if (exists) {
    KeepOwnerAndGroup(file, info);  // before the mode: a change of owner clears set-id bits
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written = fchmod(file, mode) == 0 && WriteAll(file, image) && fsync(file) == 0;
  const bool closed = close(file) == 0;
  if (!written || !closed) {
    unlink(temporary.c_str());
    throw ErsStorageError("Stream write error");
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    if (exists && LacksRights(error)) return WriteOverOldFile(old.Release(), image);
    RaiseCreateError(path, error);
  }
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
  if (doStandard) {
    const std::string path = GetFileName();
    const bool exists = FileExists(path);
    if (InternalFileLoad == iflAlways || (InternalFileLoad == iflNoRealFile && !exists)) {
      image = &internalImage_;
    } else if (exists) {
      ReadWholeFile(path, fileImage_);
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
  LoadFromStream(*image);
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
