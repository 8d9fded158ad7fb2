#include "engine/LogFilterOutputFileManager.h"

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
    if (fclose(file) != 0) failed = true;
    if (failed) ++failures;
  }
  files.clear();
}

FILE* LogFilterOutputFileManagerT::GetOrOpen(std::string_view name) {
  auto found = files.find(name);
  if (found != files.end()) return found->second;
  std::string key(name);
  FILE* file = fopen(key.c_str(), "wb");
  if (file == nullptr)
    ++failures;
  else
    setvbuf(file, nullptr, _IOFBF, kOutputBuffer);
  files.emplace(std::move(key), file);
  return file;
}

void LogFilterOutputFileManagerT::Write(FILE* file, const char* line) {
  if (file != nullptr && fputs_unlocked(line, file) == EOF) ++failures;
}
