/*
 * Builds the data file's path, reads the whole file into a memory image for the text reader and
 * writes the image back in one piece, turning every platform failure into an ErsStorageError that
 * names the file. InternalLoad clears the file image, lets OnLoadFromStream fill it or skip the
 * file, chooses between the internal image and the file, and then calls LoadFromStream.
 * InternalSave first has SaveToStream fill the file image, then offers it to OnSaveToStream, and
 * only then writes it. The text writer's output passes through a fixed buffer whose writeBufferPos
 * is one more than the bytes held; a final BufferFlush hands the tail to writeStream.
 */
#include "storage/rsStorage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/KnownFolders.h"
#include "platform/Program.h"
#include "platform/WholeFile.h"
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

// A leading separator marks an absolute path, which stands where a Windows drive would.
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
  const platform::WholeFileReadResult result =
      platform::ReadWholeFile(path, [&image](size_t size) {
        image.SetSize(size);
        return reinterpret_cast<char*>(image.Memory());
      });
  switch (result.failure) {
    case platform::ReadFailure::None:
      return;
    case platform::ReadFailure::Open:
      // Both raise functions never return, so these cases do not fall through.
      RaiseOpenError(path, result.error);
    case platform::ReadFailure::Read:
      RaiseReadError(path, result.error != 0 ? SystemErrorText(result.error) : "Stream read error");
  }
}

// The whole image into the file, the old text kept where that fails.
void WriteWholeFile(const std::string& path, const TrsMemoryStream& image) {
  const platform::WholeFileWriteResult result = platform::WriteWholeFile(
      path, std::string_view(reinterpret_cast<const char*>(image.Memory()), image.Size()));
  switch (result.failure) {
    case platform::WriteFailure::None:
      return;
    case platform::WriteFailure::Create:
      throw ErsStorageError("Cannot create file \"" + path + "\". " +
                            SystemErrorText(result.error));
    case platform::WriteFailure::Write:
    case platform::WriteFailure::PartlyWritten:
      std::string message =
          "Stream write error \"" + path + "\". " + SystemErrorText(result.error);
      if (result.failure == platform::WriteFailure::PartlyWritten) {
        message += ". The file now holds part of the new text.";
      }
      throw ErsStorageError(message);
  }
}

}  // namespace

// ---- TrsMemoryStream ----

void TrsMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

// A position beyond the size leaves a gap that the resize fills with zero bytes.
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

// Example: fdApplication, program "/opt/app/prog", fileName_ "conf/set.ini" and doAutoName give
// "/opt/app/" + "conf/" + "prog", and the extension ".ini" then yields "/opt/app/conf/prog.ini".
std::string TrsStreamData::GetFileName() const {
  std::string path;
  switch (fileDir_) {
    case fdCustom: path = FolderPart(fileName_); break;
    case fdApplication: path = FolderPart(ProgramPath()); break;
    case fdWindows: break;  // there is no such folder here
    case fdUserProfile: path = UserConfigFolder(); break;
  }
  AddFolderSeparator(path);
  // Under a chosen folder, a relative fileName_ adds its own folders, while an absolute one gives
  // only its file part.
  if (fileDir_ != fdCustom && !fileName_.empty() && !HasDrive(fileName_)) {
    path += FolderPart(fileName_);
    AddFolderSeparator(path);
  }
  std::string name = (options_ & doAutoName) ? FilePart(ProgramPath()) : FilePart(fileName_);
  const size_t nameStart = name.find_first_not_of("/\\");
  path += nameStart == std::string::npos ? "" : name.substr(nameStart);

  std::string extension = ExtensionOf(fileName_);
  // Without an extension in fileName_, defaultExt is used.
  if (extension.empty()) extension = defaultExt;
  const size_t fileStart = FilePartStart(path);
  const size_t dot = path.rfind('.');
  // The dot must lie in the file part, so a dotted folder name is never cut; the program's own
  // extension is replaced.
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
    // Skips the root at index 0 and a drive prefix ending in ':', which cannot be created.
    if (i == 0 || copy[i - 1] == ':') continue;
    const char kept = copy[i];
    copy[i] = '\0';
    mkdir(copy, 0777);  // an existing or impossible folder is passed over
    copy[i] = kept;
  }
}

void TrsStreamData::InternalLoad() {
  fileImage_.Clear();
  // With an event set, doStandard starts false, so the file is read only if the event sets it to
  // true.
  bool doStandard = !OnLoadFromStream;
  if (OnLoadFromStream) OnLoadFromStream(*this, fileImage_, doStandard);
  TrsMemoryStream* image = &fileImage_;
  std::string readFrom;  // the file whose text the image holds, if any
  if (doStandard) {
    const std::string path = GetFileName();
    // Whatever the path names is the data file: a folder there is one that cannot be read,
    // not a missing one, which would load nothing without a word.
    const bool exists = platform::NamesSomething(path);
    // iflAlways always parses the internal image; iflNoRealFile does so only when nothing exists
    // at the path. With iflNone and no file, the image stays empty.
    if (InternalFileLoad == iflAlways || (InternalFileLoad == iflNoRealFile && !exists)) {
      image = &internalImage_;
    } else if (exists) {
      ReadWholeFile(path, fileImage_);
      readFrom = path;
    }
  }
  image->Seek(0);
  // An empty image does not reach LoadFromStream.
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
    // A parse error from a text that did not come from a file passes on unchanged; one from a file
    // is raised again with the file's path.
    if (readFrom.empty()) throw;
    RaiseReadError(readFrom, error.what());
  }
}

void TrsStreamData::InternalSave() {
  fileImage_.Clear();
  // The text is complete before the event, so the event can inspect it, change it or take it and
  // skip the write.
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
  // With no writeStream the held bytes are dropped; the position goes back to 1 either way.
  const int held = writeBufferPos - 1;
  if (held > 0 && writeStream != nullptr) {
    writeStream->Write(writeBuffer, static_cast<size_t>(held));
  }
  writeBufferPos = 1;
}

void TrsStreamData::BufferWrite(const void* bytes, size_t count) {
  if (count == 0) return;
  const size_t held = static_cast<size_t>(writeBufferPos - 1);
  // Two bytes are kept spare: with 4000 held and a 100-byte piece, 4100 > 4094, so the buffer is
  // flushed first.
  if (count + held > kWriteBufferSize - 2) BufferFlush();
  // A piece of a whole buffer or more goes straight to the stream after the flush, so the order of
  // the output is kept.
  if (count >= kWriteBufferSize) {
    if (writeStream != nullptr) writeStream->Write(bytes, count);
    return;
  }
  std::memcpy(writeBuffer + writeBufferPos - 1, bytes, count);
  writeBufferPos += static_cast<int>(count);
}

void TrsStreamData::BufferWriteFmt(int bound, const char* format, ...) {
  // The flush uses the caller's bound; the real length is checked after formatting.
  if (bound + writeBufferPos - 1 > kWriteBufferSize - 2) BufferFlush();
  const size_t held = static_cast<size_t>(writeBufferPos - 1);
  const size_t room = kWriteBufferSize - held;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(writeBuffer + held, room, format, args);
  va_end(args);
  // vsnprintf counts the ending zero in room, so only a length below room fitted. A longer text
  // was cut in the buffer, but the position is not moved, so later output overwrites it.
  if (length >= 0 && static_cast<size_t>(length) < room) {
    writeBufferPos += length;
  } else if (length > 0) {
    // Longer than the room left: format apart and write it as an ordinary piece.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    // The first vsnprintf has used up args, so the copy made before it formats the text again.
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    BufferWriteStr(text);
  }
  va_end(again);
}

void TrsStreamData::BufferWriteEOL() {
  // Flushes unless more than six bytes of room remain, so the two bytes of CR LF always fit.
  if (writeBufferPos - 1 > kWriteBufferSize - 6) BufferFlush();
  writeBuffer[writeBufferPos - 1] = '\r';
  writeBuffer[writeBufferPos] = '\n';
  writeBufferPos += 2;
}
