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
  index.clear();
  files.clear();
}

FILE* LogFilterOutputFileManagerT::GetOrOpen(std::string_view name) {
  auto found = index.find(name);
  if (found != index.end()) return found->second;
  std::string key(name);
  FILE* file = fopen(key.c_str(), "wb");
  if (file == nullptr)
    ++failures;
  else
    setvbuf(file, nullptr, _IOFBF, kOutputBuffer);
  auto entry = files.emplace(std::move(key), file).first;
  index.emplace(entry->first, file);  // map keys never move
  return file;
}

void LogFilterOutputFileManagerT::Write(FILE* file, const char* line) {
  if (file != nullptr && fputs_unlocked(line, file) == EOF) ++failures;
}
