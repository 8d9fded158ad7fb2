// The output files of one run: every distinct file name is opened ("wb", so emptied)
// once per run and kept open until CloseAll.
//
// A name whose open failed keeps a null entry, so it is not tried again in the same
// run. Failed opens and writes are counted, so that a run can say that output was lost.
#ifndef BRISQUEL_ENGINE_LOGFILTEROUTPUTFILEMANAGER_H_
#define BRISQUEL_ENGINE_LOGFILTEROUTPUTFILEMANAGER_H_

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

// File name to open file, null for a name that failed to open.
using namedfilepointerT = std::map<std::string, FILE*, std::less<>>;

class LogFilterOutputFileManagerT {
 public:
  LogFilterOutputFileManagerT() = default;
  ~LogFilterOutputFileManagerT();
  // Owns open files.
  LogFilterOutputFileManagerT(const LogFilterOutputFileManagerT&) = delete;
  LogFilterOutputFileManagerT& operator=(const LogFilterOutputFileManagerT&) = delete;

  // Closes every open file in name order and forgets all names.
  void CloseAll();
  // The file of that name, opened at its first request of the run; null when it
  // could not be opened.
  FILE* GetOrOpen(std::string_view name);
  // Writes a zero-terminated line to the file; nothing when the file is null.
  void Write(FILE* file, const char* line);

  // Opens and writes that failed since the last ResetFailures, closes included.
  int FailureCount() const { return failures; }
  void ResetFailures() {
    failures = 0;
    firstFailure.clear();
  }
  // The first file that failed since the last ResetFailures, as "<path>: <reason>".
  const std::string& FirstFailureText() const { return firstFailure; }

  namedfilepointerT files;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  // The names of files, hashed: a run with a file per host looks a name up for every
  // line, and the names share long folder prefixes that make ordered lookups slow.
  std::unordered_map<std::string_view, FILE*, NameHash, std::equal_to<>> index;
  void NoteFailure(const std::string& name, int error);
  // Only for a failed write: the files are few and failures rare.
  const std::string& NameOf(const FILE* file) const;

  int failures = 0;
  std::string firstFailure;
};

#endif  // BRISQUEL_ENGINE_LOGFILTEROUTPUTFILEMANAGER_H_
