// The output files of one run: every distinct file name is opened ("wb", so emptied)
// once per run and written until CloseAll.
//
//   LogFilterOutputFileT* out = outputs.GetOrOpen(name);   // null: it failed
//   outputs.Write(out, line);
//   outputs.CloseAll();                                     // then FailureCount()
//
// A name whose open failed keeps its entry, so it is not tried again in the same run.
// When the process runs out of descriptors, the files written least recently are closed
// and each is opened again for appending at its next line, so no line is lost to the
// open-file limit. A name that leads to the input log being read is refused, so a script
// cannot empty its own log. Files whose open, writes or close failed are counted, so that
// a run can say that output was lost.
#ifndef BRISQUEL_ENGINE_LOGFILTEROUTPUTFILEMANAGER_H_
#define BRISQUEL_ENGINE_LOGFILTEROUTPUTFILEMANAGER_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One output file of a run, by its name.
struct LogFilterOutputFileT {
  const std::string* name = nullptr;  // its key in the manager's files
  FILE* file = nullptr;               // null while closed to free a descriptor
  uint64_t lastWrite = 0;             // the run's write count at its latest line
  dev_t device = 0;                   // which file the name led to when it opened
  ino_t inode = 0;
  bool failed = false;                // it could not be opened: its lines are dropped
  bool lost = false;                  // it lost lines, and was counted for it
  std::unique_ptr<char[]> buffer;     // its stdio buffer while open
};

// File name to its output file.
using namedfilepointerT = std::map<std::string, LogFilterOutputFileT, std::less<>>;

class LogFilterOutputFileManagerT {
 public:
  LogFilterOutputFileManagerT() = default;
  ~LogFilterOutputFileManagerT();
  // Owns open files.
  LogFilterOutputFileManagerT(const LogFilterOutputFileManagerT&) = delete;
  LogFilterOutputFileManagerT& operator=(const LogFilterOutputFileManagerT&) = delete;

  // Closes every open file in name order and forgets all names.
  void CloseAll();
  // The file of that name, opened at its first request of the run; null when it could
  // not be opened. It stays valid until CloseAll.
  LogFilterOutputFileT* GetOrOpen(std::string_view name);
  // Writes a zero-terminated line to the file; nothing when the file is null.
  void Write(LogFilterOutputFileT* out, const char* line);

  // Closes the files written least recently, to free descriptors for another open;
  // false when none was open.
  bool CloseLeastRecentlyWritten();

  // The input log being read (its device and inode), which no output may be; and
  // whether a file is one this run wrote.
  void SetInputLog(dev_t device, ino_t inode);
  void ClearInputLog() { hasInput = false; }
  bool IsOutputOfThisRun(dev_t device, ino_t inode) const;

  // Files that lost lines since the last ResetFailures, each counted once, whether its
  // open, writes or close failed.
  int FailureCount() const { return failures; }
  void ResetFailures() {
    failures = 0;
    firstFailure.clear();
  }
  // The first file that failed since the last ResetFailures, as "<path>: <reason>".
  const std::string& FirstFailureText() const { return firstFailure; }

  namedfilepointerT files;

 private:
  // Opens the file, emptied or for appending; closes least recently written files while
  // descriptors run out. Null, with the reason, when it cannot be opened.
  FILE* OpenFile(LogFilterOutputFileT& out, bool append, std::string& reason);
  bool Reopen(LogFilterOutputFileT& out);
  void Close(LogFilterOutputFileT& out);
  void NoteFailure(LogFilterOutputFileT& out, const std::string& reason);

  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  // The names of files, hashed: a run with a file per host looks a name up for every
  // line, and the names share long folder prefixes that make ordered lookups slow.
  std::unordered_map<std::string_view, LogFilterOutputFileT*, NameHash, std::equal_to<>> index;
  std::vector<LogFilterOutputFileT*> openFiles;  // scratch of CloseLeastRecentlyWritten
  // Buffers of files closed for their descriptor, for the next file that opens: there
  // are never more buffers than files open at once.
  std::vector<std::unique_ptr<char[]>> spareBuffers;
  uint64_t writeCount = 0;
  bool hasInput = false;
  dev_t inputDevice = 0;
  ino_t inputInode = 0;
  int failures = 0;
  std::string firstFailure;
};

#endif  // BRISQUEL_ENGINE_LOGFILTEROUTPUTFILEMANAGER_H_
