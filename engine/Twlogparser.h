// The log filter engine as its caller sees it: load a script, then filter input logs
// through it one at a time.
//
//   TesselParser engine;
//   if (!engine.LoadScript("script.txt")) show(engine.GetErrorLine(), engine.GetErrorText());
//   engine.SetSkipDateParsing(!engine.UsesDateField());
//   engine.PrepareFilters();                       // once per run
//   for (each log) {
//     if (!engine.OpenInputFile(path)) continue;
//     engine.SetRunPostDatabase(true);
//     engine.SetSplitAfterPresplitStop(false);
//     engine.SetOutputDir(folderOf(path));         // with its trailing separator
//     while (engine.ReadLine()) engine.ProcessLine();
//     engine.CloseInputFile();
//   }
//   engine.CloseOutputFiles();   // then the failure counts and GetFirstFailureText()
//
// Everything runs on the caller's thread, one call at a time. The engine owns its
// rules, their compiled patterns, the open input log and the output files.
#ifndef BRISQUEL_ENGINE_TWLOGPARSER_H_
#define BRISQUEL_ENGINE_TWLOGPARSER_H_

#include <cstdint>
#include <string>

#include "engine/Apachelineparser.h"
#include "engine/BlockLineReader.h"
#include "engine/ByteScan.h"
#include "engine/LogFilterManager.h"
#include "engine/LogFilterRule.h"

class TesselParser {
 public:
  TesselParser();
  ~TesselParser();
  // The rule engine holds pointers into this object.
  TesselParser(const TesselParser&) = delete;
  TesselParser& operator=(const TesselParser&) = delete;

  // Replaces the loaded rules with those of the script file; true when it loaded
  // without error. On an error the load stops there: GetErrorLine and GetErrorText
  // tell where and why. A file that does not open yields false and adds no error.
  bool LoadScript(const std::string& path);
  // Readies the loaded rules for a run: closes the outputs of an earlier run, binds
  // fields, resolves jumps, compiles patterns.
  void PrepareFilters();

  // Opens a log (a regular file or a pipe) for reading; false when it does not open, is
  // something else, or is an output file of this run. Each of these is counted as an
  // input failure (GetInputFailureCount), except a name that leads to no file at all.
  bool OpenInputFile(std::string path);
  bool CheckInputFormat();
  // Reads the next line into the line buffer; false at the end of the file and after a
  // read error, which is counted (GetInputFailureCount).
  bool ReadLine();
  // Runs the sections over the line; true when a section stopped it.
  bool ProcessLine();
  // Fills the whole record from the line.
  void SplitLine();
  bool CloseInputFile();
  void CloseOutputFiles() { filters.CloseOutputFiles(); }

  bool UsesDateField() const { return usesDate; }
  void SetSkipDateParsing(bool skip) { lineParser.SetSkipDateParsing(skip); }
  int GetErrorLine() const { return errorLine; }
  std::string GetErrorText() const { return errorText; }
  void SetRunPostDatabase(bool run) { runPostDatabase = run; }
  void SetSplitAfterPresplitStop(bool split) { splitAfterPresplitStop = split; }
  void SetOutputDir(const char* folder) { filters.SetOutputDir(folder); }
  // Bytes read from the open log, plus one.
  uint64_t GetFilePosition() const { return filePosition; }
  // At most 1000, also for a log that grows while it is read and a pipe of no size.
  long double GetProgressPerMille() const {
    if (filePosition >= fileSize) return 1000;
    return static_cast<long double>(filePosition) * 1000 / static_cast<long double>(fileSize);
  }
  // Output files that lost lines in this run (could not be opened, or a write or their
  // close failed), each counted once; final once CloseOutputFiles has run.
  int GetOutputFailureCount() const { return filters.OutputFailureCount(); }
  // Input logs that are there but could not be opened or read in this run, and outputs of
  // the run refused as input; reset by PrepareFilters.
  int GetInputFailureCount() const { return inputFailures; }
  // Lines whose section hit the bound on rule evaluations in this run; reset by
  // PrepareFilters.
  int GetLoopLimitCount() const { return filters.LoopLimitCount(); }
  // The first output or input that failed in this run, as "<path>: <reason>"; empty
  // when none did.
  std::string GetFirstFailureText() const;

  // The current line and its fields, as the rules left them.
  const char* Line() const { return line; }
  const LogLineFieldsT& Record() const { return record; }
  LogFilterManagerT& Filters() { return filters; }

 private:
  bool ParseScriptLine(char* text);
  static void TrimLine(char* text);
  bool SplitDirective(char* text, char* name, char* value);
  bool HandleDirective(const char* name, const char* value);
  // Sets member to the value's index in the keyword table, or adds the error.
  bool SetKeyword(const char* const table[], const char* value, const char* error, int& member);
  bool CommitRule();
  void ResetCurrentRule() { currentRule.Reset(); }
  void AddError(const char* message);
  // Opens the input reader, freeing descriptors held by outputs when there are none left;
  // gives the error number of the failure, 0 when it opened.
  int OpenReader(const char* path);
  void NoteInputFailure(const std::string& path, const char* reason);
  // Fills the fields that this run needs and the last split left out.
  void CompleteRecord();
  static long double ParseDateValue(const char* value);

  LogFilterRuleT currentRule;
  bool rulePending = false;
  int scriptLine = 0;
  std::string errorText;
  int errorCount = 0;
  LogFilterSectionT* currentSection = nullptr;
  LogFileLineParser_Apache lineParser;
  LogFilterManagerT filters;
  BlockLineReader inputFile;
  int formatOk = 0;
  // The line as read, at most 1999 bytes; the parser's scans may read the padding.
  char line[kLineCapacity + kByteScanPadding] = "";
  int errorLine = -1;
  uint64_t fileSize = 1;      // size of the open log, plus one
  uint64_t filePosition = 1;  // position after the last line read, plus one
  bool usesDate = false;
  LogLineFieldsT record = {};
  bool runPostDatabase = false;
  bool splitAfterPresplitStop = false;
  std::string inputPath;  // the open log's path, for the report of a failed read
  int inputFailures = 0;
  std::string firstInputFailure;
  // What ProcessLine's split fills: the slots that the prepared rules use.
  SlotSet slotsInUse = kAllSlots;
};

#endif  // BRISQUEL_ENGINE_TWLOGPARSER_H_
