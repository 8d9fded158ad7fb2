// The rule engine: the three sections of a loaded script, run over every log line.
//
//   filters.SetLine(line);        // the engine's 2000-byte line buffer
//   filters.SetRecord(&record);   // the engine's parsed line
//   filters.Prepare();            // once per run, after the script was loaded
//   filters.SetOutputDir(dir);    // for every input file
//   filters.RunPresplit(); ...split...; filters.RunPostsplit(); filters.RunPostdatabase();
//
// The line buffer and the record must outlive the run; the bindings, jump targets and
// compiled patterns that Prepare makes refer to them and to the rules as Prepare found
// them, so a reloaded script needs a new Prepare.
#ifndef BRISQUEL_ENGINE_LOGFILTERMANAGER_H_
#define BRISQUEL_ENGINE_LOGFILTERMANAGER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Adler32.h"
#include "engine/Apachelineparser.h"
#include "engine/LogFilterOutputFileManager.h"
#include "engine/LogFilterRule.h"
#include "engine/MacroFileCache.h"

// Mixed into every scrambled value; drawn once per process, when the first TesselParser
// is made.
extern int32_t scrambleSalt;

// Draws scrambleSalt (0 to 32767) from a generator seeded with the clock.
void SeedScrambleSalt();

// A section evaluates at most this many rules for one line (or each of its rules once,
// when it has more), so that a looping script cannot hang a run; the section then ends
// as if no rule had stopped it, and the line is counted (LoopLimitCount).
constexpr size_t kMaxRuleEvaluationsPerLine = 100000;

using LogFilterSectionT = std::vector<LogFilterRuleT>;

class LogFilterManagerT {
 public:
  LogFilterManagerT();
  ~LogFilterManagerT();
  // Rules hold pointers into the engine that owns this manager.
  LogFilterManagerT(const LogFilterManagerT&) = delete;
  LogFilterManagerT& operator=(const LogFilterManagerT&) = delete;

  void SetLine(char* lineBuffer) { line = lineBuffer; }
  void SetRecord(LogLineFieldsT* fields) { record = fields; }
  // The folder of the current input file, with its separator; cut to 1023 bytes.
  void SetOutputDir(const char* folder);

  void Prepare();
  void ClearSections();
  // The slots of the record that the rules test or change and that output names quote
  // through "%field%": all that a split must fill for them. Holds from Prepare on.
  SlotSet SlotsInUse() const;

  // Each yields true when a rule stopped the section. RunPresplit starts a line.
  bool RunPresplit() {
    lineHitLoopLimit = false;
    return RunSection(presplitRules);
  }
  bool RunPostsplit() { return RunSection(postsplitRules); }
  bool RunPostdatabase() { return RunSection(postdatabaseRules); }

  bool RunSection(LogFilterSectionT& section);
  bool ApplyRule(LogFilterRuleT& rule);
  bool TestCondition(LogFilterRuleT& rule);
  void DoAction(LogFilterRuleT& rule);

  void BindAllFields();
  void BindSectionFields(LogFilterSectionT& section);
  void PrepareSection(LogFilterSectionT& section);

  // Splices the rule's changed field text into the line.
  void RebuildLine(const LogFilterRuleT& rule);
  // Records the new length of the field in the slot and moves the later slots; gives
  // the field's start in the line and the end of its old text, as offsets.
  void ResizeField(int slot, int newLength, int& start, int& end);
  static void FormatDottedQuad(char* destination, uint32_t value);
  static void FormatHex(char* destination, uint32_t value);

  void CloseAllOutputs() {
    macroFiles.Clear();
    outputs.CloseAll();
  }
  void CloseOutputFiles() { CloseAllOutputs(); }
  // The file of a "write" rule's name as the script gives it: the field macro expanded,
  // then joined to the output folder unless it starts with '/'.
  LogFilterOutputFileT* OpenOutputFile(const char* name);
  const char* FieldValueByName(const char* fieldName) const;
  void WriteLine(LogFilterOutputFileT* file) { outputs.Write(file, line); }
  // Output files that lost lines in this run (could not be opened, or a write or their
  // close failed), each counted once.
  int OutputFailureCount() const { return outputs.FailureCount(); }
  const std::string& FirstOutputFailureText() const { return outputs.FirstFailureText(); }
  // Lines whose section hit the bound on rule evaluations in this run.
  int LoopLimitCount() const { return loopLimitCount; }

  // The slots of the record that the latest split filled, and whether the line buffer
  // still holds that line as it was split (no line read since, no rule's change after
  // the split): what a later run that reads more fields needs to complete the record.
  void NoteLineRead() { splitLineInBuffer = false; }
  void NoteLineSplit(SlotSet filled) {
    splitLineInBuffer = true;
    splitSlots = filled;
  }
  void NoteSlotsCompleted(SlotSet filled) { splitSlots |= filled; }
  bool SplitLineInBuffer() const { return splitLineInBuffer; }
  SlotSet SplitSlots() const { return splitSlots; }

  CAdler32 adler;
  LogLineFieldsT* record = nullptr;
  char* line = nullptr;
  char outputDir[1024] = "";
  LogFilterOutputFileManagerT outputs;
  LogFilterSectionT presplitRules;
  LogFilterSectionT postsplitRules;
  LogFilterSectionT postdatabaseRules;

 private:
  void WriteToRuleFile(LogFilterRuleT& rule);
  void Scramble(const LogFilterRuleT& rule);
  bool TestNumber(const LogFilterRuleT& rule, bool& holds) const;
  void LowerCopy(const char* text, char* copy) const;
  bool EqualIgnoringCase(const char* a, const char* b) const;
  void NoteLoopLimit();
  // The line is no longer the text that was split.
  void NoteLineChanged() { splitLineInBuffer = false; }
  // Expands the first %field% pair of a name into the buffer; gives the length.
  size_t ExpandFileNameMacro(const char* name, char* expanded, size_t capacity) const;

  MacroFileCache macroFiles;  // for one output folder of one run
  int loopLimitCount = 0;
  bool lineHitLoopLimit = false;
  unsigned char lowerCase[256];  // the C library's tolower, taken once per run
  bool asciiLowerCase = false;   // it changes A to Z alone
  bool splitLineInBuffer = false;
  SlotSet splitSlots = 0;
};

#endif  // BRISQUEL_ENGINE_LOGFILTERMANAGER_H_
