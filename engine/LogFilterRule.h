// One rule of a filter script, and the keywords of the script language.
//
// The loader fills a rule directive by directive; once per run the rule engine binds it
// to the field it tests (BindField) and compiles its pattern (Prepare). The bound
// pointers refer into the engine's one line buffer and field record and hold for the
// whole run.
#ifndef BRISQUEL_ENGINE_LOGFILTERRULE_H_
#define BRISQUEL_ENGINE_LOGFILTERRULE_H_

#include <cstdint>
#include <cstdio>

#include "engine/Apachelineparser.h"

struct LogFilterOutputFileT;
struct pcre2_real_code_8;        // opaque: the compiled pattern
struct pcre2_real_match_data_8;  // opaque: the offsets of a match

enum LogFilterFieldT {
  kFieldLine, kFieldHost, kFieldIdent, kFieldFrank, kFieldUrl, kFieldProtocol, kFieldDate,
  kFieldReferer, kFieldRefererDomain, kFieldRefererSearch, kFieldRetcode, kFieldAgent,
  kFieldSize, kFieldNone,
};

enum LogFilterConditionT {
  kCondAlways, kCondNever, kCondEqual, kCondNotEqual, kCondContains, kCondContainedIn,
  kCondRegex, kCondDateRange, kCondLess, kCondGreater, kCondLessEqual, kCondGreaterEqual,
  kCondEqualNumber, kCondBetween, kCondNotEqualNumber,
};

enum LogFilterActionT {
  kActionNothing, kActionDiscard, kActionKeep, kActionWrite, kActionAlert, kActionReplace,
  kActionRegexReplace, kActionScramble, kActionGoto,
};

// Each table ends with an empty text, which only marks its end.
extern const char* const fieldKeywords[];
extern const char* const conditionKeywords[];
extern const char* const actionKeywords[];

namespace engine {

// Index of the keyword equal to the text (letter case counts), or -1.
int FindKeyword(const char* const table[], const char* text);

// The text buffer that a field names in the line buffer or record; null for "none"
// and for values outside the table.
char* FieldTextOf(int field, char* line, LogLineFieldsT* record);
// The capacity of that buffer, 0 where there is none.
int FieldCapacity(int field);
// The slot a field occupies in the line, for splicing a change back; -1 for "line",
// which is the line itself, and for "none".
int FieldSlot(int field);

}  // namespace engine

// Room for the offsets of a match: 30 ints, of which the first two thirds hold the
// start/end pairs of the whole match and nine groups, as PCRE's vector of 30 did. A
// pattern with more groups matches with the result 0 (more groups than room).
constexpr int kOvectorSize = 30;
constexpr int kMatchPairs = kOvectorSize / 3;

class LogFilterRuleT {
 public:
  LogFilterRuleT();
  ~LogFilterRuleT();
  // Rules are copied only while a script loads, before any pattern is compiled; a copy
  // never shares a compiled pattern.
  LogFilterRuleT(const LogFilterRuleT& other);
  LogFilterRuleT& operator=(const LogFilterRuleT& other);
  LogFilterRuleT(LogFilterRuleT&& other) noexcept;
  LogFilterRuleT& operator=(LogFilterRuleT&& other) noexcept;

  void Reset();

  // Binds fieldText, fieldDate and fieldInt to the line buffer or record.
  void BindField(char* line, LogLineFieldsT* record);
  // Compiles the pattern of a "regex" rule, finds the field of a file name's macro;
  // forgets the cached output file.
  void Prepare();
  void CompileRegex();
  void FreeRegex();
  // Matches the compiled pattern against the subject; keeps ovector and matchCount.
  bool MatchRegex(const char* subject);
  // Replaces the part of the field text that the last match covered (the action
  // "regexreplace"); leaves the text alone when the replacement cannot be built.
  void RegexReplace(int fieldCapacity);

  char name[255];
  char comment[1024];
  int condition;
  int field;
  int action;
  char val1[1024];
  char val2[1024];
  int32_t val1Int;
  int32_t val2Int;
  long double val1Date;
  long double val2Date;
  char actionVal[1024];
  bool enabled;
  bool notInverted;
  bool caseSensitive;
  bool stopOnMatch;
  char outputFile[1024];
  LogFilterOutputFileT* cachedFile;
  bool fileNameHasMacros;
  // The field that outputFile quotes between its first two '%' (Prepare); -1 for none.
  int macroField = -1;
  char* fieldText = nullptr;
  long double* fieldDate = nullptr;
  int32_t* fieldInt = nullptr;
  int gotoIndex;
  pcre2_real_code_8* regex = nullptr;
  pcre2_real_match_data_8* regexExtra = nullptr;  // match data, made once per run
  int ovector[kOvectorSize] = {};
  int matchCount = -1;
  bool jitCompiled = false;  // the pattern has machine code of the JIT

 private:
  void CopyFrom(const LogFilterRuleT& other);
};

namespace engine {

// Copies a text into a member of the given capacity, cut to capacity - 1.
void CopyCut(char* member, size_t capacity, const char* text);

}  // namespace engine

#endif  // BRISQUEL_ENGINE_LOGFILTERRULE_H_
