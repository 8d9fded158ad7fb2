#include "engine/LogFilterOutputFileManager.h"

#include <cerrno>
#include <cstring>

namespace {

// Large enough that a busy output file costs few system calls, small enough for
// thousands of files open at once (one per host, say).
constexpr size_t kOutputBuffer = 32 * 1024;

}  // namespace

LogFilterOutputFileManagerT::~LogFilterOutputFileManagerT() { CloseAll(); }

void LogFilterOutputFileManagerT::CloseAll() {
  for (auto& [name, file] : files) {
    if (file == nullptr) continue;
    bool failed = ferror(file) != 0;
    int error = failed ? EIO : 0;
    if (fclose(file) != 0) failed = true, error = errno;
    if (failed) NoteFailure(name, error);
  }
  index.clear();
  files.clear();
}

FILE* LogFilterOutputFileManagerT::GetOrOpen(std::string_view name) {
  auto found = index.find(name);
  if (found != index.end()) return found->second;
  std::string key(name);
  FILE* file = fopen(key.c_str(), "wb");
  if (file == nullptr)
    NoteFailure(key, errno);
  else
    setvbuf(file, nullptr, _IOFBF, kOutputBuffer);
  auto entry = files.emplace(std::move(key), file).first;
  index.emplace(entry->first, file);  // map keys never move
  return file;
}

void LogFilterOutputFileManagerT::Write(FILE* file, const char* line) {
  if (file != nullptr && fputs_unlocked(line, file) == EOF) NoteFailure(NameOf(file), errno);
}

void LogFilterOutputFileManagerT::NoteFailure(const std::string& name, int error) {
  ++failures;
  if (firstFailure.empty()) firstFailure = name + ": " + strerror(error);
}

const std::string& LogFilterOutputFileManagerT::NameOf(const FILE* file) const {
  static const std::string unknown;
  for (const auto& [name, open] : files)
    if (open == file) return name;
  return unknown;
}
