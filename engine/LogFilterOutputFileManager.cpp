#include "engine/LogFilterOutputFileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A buffer of its own for every open file: glibc's default is a block (4 KiB), which
// costs a system call per few lines. 16 KiB measured faster than 4, 32 and 64 with one
// file and with thousands (bench/engine_bench, scenarios a, d and e).
constexpr size_t kOutputBuffer = 16 * 1024;

}  // namespace

LogFilterOutputFileManagerT::~LogFilterOutputFileManagerT() { CloseAll(); }

void LogFilterOutputFileManagerT::CloseAll() {
  for (auto& [name, out] : files)
    if (out.file != nullptr) Close(out);
  index.clear();
  files.clear();
  spareBuffers.clear();
}

LogFilterOutputFileT* LogFilterOutputFileManagerT::GetOrOpen(std::string_view name) {
  auto found = index.find(name);
  if (found != index.end()) return found->second->failed ? nullptr : found->second;
  auto& [key, out] = *files.emplace(std::string(name), LogFilterOutputFileT{}).first;
  out.name = &key;
  index.emplace(key, &out);  // map keys never move
  std::string reason;
  out.file = OpenFile(out, /*append=*/false, reason);
  if (out.file == nullptr) {
    out.failed = true;
    NoteFailure(out, reason);
    return nullptr;
  }
  return &out;
}

void LogFilterOutputFileManagerT::Write(LogFilterOutputFileT* out, const char* line) {
  if (out == nullptr || out->failed) return;
  if (out->file == nullptr && !Reopen(*out)) return;
  out->lastWrite = ++writeCount;
  if (fputs_unlocked(line, out->file) == EOF) NoteFailure(*out, strerror(errno));
}

FILE* LogFilterOutputFileManagerT::OpenFile(LogFilterOutputFileT& out, bool append,
                                            std::string& reason) {
  // Created without emptying, so that a name leading to the log being read can be
  // refused before a byte of it is lost.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0);
  int fd;
  while ((fd = open(out.name->c_str(), flags, 0666)) < 0) {
    const int error = errno;
    if ((error != EMFILE && error != ENFILE) || !CloseLeastRecentlyWritten()) {
      reason = strerror(error);
      return nullptr;
    }
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    reason = strerror(errno);
  } else if (hasInput && status.st_dev == inputDevice && status.st_ino == inputInode) {
    reason = "is the log being read";
  } else if (!append && S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) {
    reason = strerror(errno);
  } else if (FILE* file = fdopen(fd, append ? "ab" : "wb")) {
    if (!spareBuffers.empty()) {
      out.buffer = std::move(spareBuffers.back());
      spareBuffers.pop_back();
    } else {
      out.buffer.reset(new char[kOutputBuffer]);
    }
    setvbuf(file, out.buffer.get(), _IOFBF, kOutputBuffer);
    out.device = status.st_dev;
    out.inode = status.st_ino;
    return file;
  } else {
    reason = strerror(errno);
  }
  close(fd);
  return nullptr;
}

bool LogFilterOutputFileManagerT::Reopen(LogFilterOutputFileT& out) {
  std::string reason;
  out.file = OpenFile(out, /*append=*/true, reason);
  if (out.file != nullptr) return true;
  out.failed = true;
  NoteFailure(out, reason);
  return false;
}

void LogFilterOutputFileManagerT::Close(LogFilterOutputFileT& out) {
  bool lost = ferror(out.file) != 0;
  int error = EIO;
  if (fclose(out.file) != 0) lost = true, error = errno;
  out.file = nullptr;
  spareBuffers.push_back(std::move(out.buffer));
  if (lost) NoteFailure(out, strerror(error));
}

bool LogFilterOutputFileManagerT::CloseLeastRecentlyWritten() {
  openFiles.clear();
  for (auto& [name, out] : files)
    if (out.file != nullptr) openFiles.push_back(&out);
  if (openFiles.empty()) return false;
  // A quarter at a time, so that this walk over every file stays rare even when each
  // line goes to a file that was closed.
  const size_t count = std::max<size_t>(1, openFiles.size() / 4);
  std::nth_element(openFiles.begin(), openFiles.begin() + (count - 1), openFiles.end(),
                   [](const LogFilterOutputFileT* a, const LogFilterOutputFileT* b) {
                     return a->lastWrite < b->lastWrite;
                   });
  for (size_t i = 0; i < count; ++i) Close(*openFiles[i]);
  return true;
}

void LogFilterOutputFileManagerT::SetInputLog(dev_t device, ino_t inode) {
  hasInput = true;
  inputDevice = device;
  inputInode = inode;
}

bool LogFilterOutputFileManagerT::IsOutputOfThisRun(dev_t device, ino_t inode) const {
  for (const auto& [name, out] : files)
    if (!out.failed && out.device == device && out.inode == inode) return true;
  return false;
}

void LogFilterOutputFileManagerT::NoteFailure(LogFilterOutputFileT& out,
                                              const std::string& reason) {
  // A file on a full disk fails at every buffer it flushes; the report counts files.
  if (out.lost) return;
  out.lost = true;
  ++failures;
  if (firstFailure.empty()) firstFailure = *out.name + ": " + reason;
}
