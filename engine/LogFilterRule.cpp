/*
 * Holds the keyword tables of the script language and the mapping from a field number to its
 * buffer in the line or record. It also holds the copy, reset, binding and pattern handling of a
 * rule. A rule is bound to its field (BindField) and prepared (Prepare) before it matches.
 * MatchRegex keeps the offsets of the latest match in ovector and matchCount, and RegexReplace
 * reads them to splice a replacement into the field text. So a replacement must follow a match
 * made against that same field text. Copying never shares a compiled pattern; moving hands it
 * over, so only one rule ever frees it.
 */
#include "engine/LogFilterRule.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstring>
#include <utility>

// The entries follow LogFilterFieldT in order, so the index FindKeyword returns is the enum value:
// "url" gives 4, kFieldUrl.
const char* const fieldKeywords[] = {
    "line", "host", "ident", "frank", "url", "protocol", "date", "referer", "refererdomain",
    "referersearch", "retcode", "agent", "size", "none", ""};

// In the order of LogFilterConditionT: "=" is kCondEqualNumber, "-" is kCondBetween and "!=" is
// kCondNotEqualNumber.
const char* const conditionKeywords[] = {
    "always", "never", "equal", "notequal", "contains", "containedin", "regex", "daterange",
    "<", ">", "<=", ">=", "=", "-", "!=", ""};

// In the order of LogFilterActionT.
const char* const actionKeywords[] = {
    "nothing", "discard", "keep", "write", "alert", "replace", "regexreplace", "scramble",
    "goto", ""};

int engine::FindKeyword(const char* const table[], const char* text) {
  // The loop stops at the first empty entry before comparing, so an empty text is never found and
  // gives -1.
  for (int i = 0; table[i][0] != '\0'; ++i)
    if (strcmp(table[i], text) == 0) return i;
  return -1;
}

// The capacity must be at least 1. With capacity 4, "hosts" becomes "hos" and its terminator.
void engine::CopyCut(char* member, size_t capacity, const char* text) {
  size_t len = strnlen(text, capacity - 1);
  memcpy(member, text, len);
  member[len] = '\0';
}

LogFilterRuleT::LogFilterRuleT() { Reset(); }

LogFilterRuleT::~LogFilterRuleT() { FreeRegex(); }

LogFilterRuleT::LogFilterRuleT(const LogFilterRuleT& other) { CopyFrom(other); }

LogFilterRuleT& LogFilterRuleT::operator=(const LogFilterRuleT& other) {
  if (this != &other) {
    FreeRegex();
    CopyFrom(other);
  }
  return *this;
}

// CopyFrom leaves regex null here, so the swaps give this rule the other's pattern and leave the
// other null; only one of the two then frees it.
LogFilterRuleT::LogFilterRuleT(LogFilterRuleT&& other) noexcept {
  CopyFrom(other);
  std::swap(regex, other.regex);
  std::swap(regexExtra, other.regexExtra);
  std::swap(jitCompiled, other.jitCompiled);
}

LogFilterRuleT& LogFilterRuleT::operator=(LogFilterRuleT&& other) noexcept {
  if (this != &other) {
    FreeRegex();
    CopyFrom(other);
    std::swap(regex, other.regex);
    std::swap(regexExtra, other.regexExtra);
    std::swap(jitCompiled, other.jitCompiled);
  }
  return *this;
}

// The pattern pointers start null, so a copy has no pattern until CompileRegex runs again. The
// ovector and matchCount are copied with the rest.
void LogFilterRuleT::CopyFrom(const LogFilterRuleT& o) {
  memcpy(name, o.name, sizeof name);
  memcpy(comment, o.comment, sizeof comment);
  condition = o.condition;
  field = o.field;
  action = o.action;
  memcpy(val1, o.val1, sizeof val1);
  memcpy(val2, o.val2, sizeof val2);
  val1Int = o.val1Int;
  val2Int = o.val2Int;
  val1Date = o.val1Date;
  val2Date = o.val2Date;
  memcpy(actionVal, o.actionVal, sizeof actionVal);
  enabled = o.enabled;
  notInverted = o.notInverted;
  caseSensitive = o.caseSensitive;
  stopOnMatch = o.stopOnMatch;
  memcpy(outputFile, o.outputFile, sizeof outputFile);
  cachedFile = o.cachedFile;
  fileNameHasMacros = o.fileNameHasMacros;
  macroField = o.macroField;
  fieldText = o.fieldText;
  fieldDate = o.fieldDate;
  fieldInt = o.fieldInt;
  gotoIndex = o.gotoIndex;
  regex = nullptr;
  regexExtra = nullptr;
  jitCompiled = false;
  memcpy(ovector, o.ovector, sizeof ovector);
  matchCount = o.matchCount;
}

// Restores the loader's defaults: enabled, not inverted, case sensitive, no output file and no
// jump target.
void LogFilterRuleT::Reset() {
  name[0] = comment[0] = '\0';
  condition = kCondAlways;
  field = kFieldNone;
  action = kActionNothing;
  val1[0] = val2[0] = '\0';
  val1Int = val2Int = 0;
  val1Date = val2Date = 0;
  actionVal[0] = '\0';
  enabled = true;
  notInverted = true;
  caseSensitive = true;
  stopOnMatch = false;
  outputFile[0] = '\0';
  cachedFile = nullptr;
  fileNameHasMacros = false;
  gotoIndex = -1;
  FreeRegex();
}

namespace {

// Where each field of the record lies, by LogFilterFieldT from "host" to "size".
struct RecordField {
  size_t offset;
  int capacity;
  int slot;
};

// Rows run from kFieldHost to kFieldSize in enum order, so RecordFieldOf finds kFieldUrl (4) at
// row 4 - 1 = 3.
const RecordField kRecordFields[] = {
    {offsetof(LogLineFieldsT, host), sizeof LogLineFieldsT::host, kSlotHost},
    {offsetof(LogLineFieldsT, ident), sizeof LogLineFieldsT::ident, kSlotIdent},
    {offsetof(LogLineFieldsT, frank), sizeof LogLineFieldsT::frank, kSlotFrank},
    {offsetof(LogLineFieldsT, url), sizeof LogLineFieldsT::url, kSlotUrl},
    {offsetof(LogLineFieldsT, protocol), sizeof LogLineFieldsT::protocol, kSlotProtocol},
    {offsetof(LogLineFieldsT, date), sizeof LogLineFieldsT::date, kSlotDate},
    {offsetof(LogLineFieldsT, referer), sizeof LogLineFieldsT::referer, kSlotReferer},
    {offsetof(LogLineFieldsT, refererDomain), sizeof LogLineFieldsT::refererDomain,
     kSlotRefererDomain},
    {offsetof(LogLineFieldsT, refererSearch), sizeof LogLineFieldsT::refererSearch,
     kSlotRefererSearch},
    {offsetof(LogLineFieldsT, retcode), sizeof LogLineFieldsT::retcode, kSlotRetcode},
    {offsetof(LogLineFieldsT, agent), sizeof LogLineFieldsT::agent, kSlotAgent},
    {offsetof(LogLineFieldsT, size), sizeof LogLineFieldsT::size, kSlotSize},
};

const RecordField* RecordFieldOf(int field) {
  return field >= kFieldHost && field <= kFieldSize ? &kRecordFields[field - kFieldHost] : nullptr;
}

}  // namespace

char* engine::FieldTextOf(int field, char* line, LogLineFieldsT* r) {
  if (field == kFieldLine) return line;
  const RecordField* f = RecordFieldOf(field);
  // The field's buffer lies at its byte offset inside the record.
  return f == nullptr ? nullptr : reinterpret_cast<char*>(r) + f->offset;
}

int engine::FieldCapacity(int field) {
  if (field == kFieldLine) return kLineCapacity;
  const RecordField* f = RecordFieldOf(field);
  return f == nullptr ? 0 : f->capacity;
}

int engine::FieldSlot(int field) {
  const RecordField* f = RecordFieldOf(field);
  return f == nullptr ? -1 : f->slot;
}

void LogFilterRuleT::BindField(char* line, LogLineFieldsT* r) {
  fieldText = engine::FieldTextOf(field, line, r);
  // Only "date" gets a date and only "retcode" and "size" get a number; every other field leaves
  // these null.
  fieldDate = field == kFieldDate ? &r->dateTime : nullptr;
  fieldInt = field == kFieldRetcode ? &r->retcodeValue
             : field == kFieldSize  ? &r->sizeValue
                                    : nullptr;
}

void LogFilterRuleT::Prepare() {
  if (condition == kCondRegex) CompileRegex();
  macroField = -1;
  // For "/logs/%host%.log", first and second point at the two '%'. The name between them is 4
  // bytes and is copied with capacity 5 as "host", which FindKeyword gives as 1. Names are cut to
  // 255 bytes, and an unknown name leaves -1.
  const char* first = fileNameHasMacros ? strchr(outputFile, '%') : nullptr;
  const char* second = first == nullptr ? nullptr : strchr(first + 1, '%');
  if (action == kActionWrite && second != nullptr) {
    char fieldName[256];
    const size_t length = static_cast<size_t>(second - first - 1);
    engine::CopyCut(fieldName, length + 1 < sizeof fieldName ? length + 1 : sizeof fieldName,
                    first + 1);
    macroField = engine::FindKeyword(fieldKeywords, fieldName);
  }
  cachedFile = nullptr;
}

void LogFilterRuleT::CompileRegex() {
  FreeRegex();
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  // The pattern is val1 up to its terminator. It is caseless when the rule ignores letter case.
  regex = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(val1), PCRE2_ZERO_TERMINATED,
                        caseSensitive ? 0 : PCRE2_CASELESS, &error, &errorOffset, nullptr);
  if (regex == nullptr) return;  // such a rule never matches
  // Without the JIT the interpreter matches.
  jitCompiled = pcre2_jit_compile(regex, PCRE2_JIT_COMPLETE) == 0;
  // The match data has room for kMatchPairs pairs: the whole match and nine groups.
  regexExtra = pcre2_match_data_create(kMatchPairs, nullptr);
  if (regexExtra == nullptr) FreeRegex();
}

void LogFilterRuleT::FreeRegex() {
  if (regexExtra != nullptr) pcre2_match_data_free(regexExtra);
  if (regex != nullptr) pcre2_code_free(regex);
  regexExtra = nullptr;
  regex = nullptr;
  jitCompiled = false;
}

bool LogFilterRuleT::MatchRegex(const char* subject) {
  if (regex == nullptr) {
    // A negative count makes RegexReplace leave the field alone.
    matchCount = PCRE2_ERROR_NULL;
    return false;
  }
  // The JIT's own entry skips checks that a zero-terminated 8-bit text always passes.
  const auto match = jitCompiled ? pcre2_jit_match : pcre2_match;
  const PCRE2_SPTR text = reinterpret_cast<PCRE2_SPTR>(subject);
  const size_t length = strlen(subject);
  matchCount = match(regex, text, length, 0, 0, regexExtra, nullptr);
  // The JIT's stack is small; where it runs out the interpreter still finds the answer.
  if (matchCount == PCRE2_ERROR_JIT_STACKLIMIT)
    matchCount = pcre2_match(regex, text, length, 0, PCRE2_NO_JIT, regexExtra, nullptr);
  if (matchCount < 0) return false;
  // 0 means more groups than room: every pair is then set.
  const int pairs = matchCount == 0 ? kMatchPairs : matchCount;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(regexExtra);
  for (int i = 0; i < 2 * pairs; ++i)
    ovector[i] = offsets[i] == PCRE2_UNSET ? -1 : static_cast<int>(offsets[i]);
  return true;
}

namespace {

// Replaced text is at most 1999 bytes, which leaves room for a terminator in a buffer of 2000.
constexpr size_t kMaxReplaced = 1999;

// Appends len bytes to a text being built in a buffer of kMaxReplaced + 1, cut at its end.
void Append(char* out, size_t& used, const char* text, size_t len) {
  // With used at 1995, a piece of 10 bytes is cut to 4.
  if (len > kMaxReplaced - used) len = kMaxReplaced - used;
  memcpy(out + used, text, len);
  used += len;
}

}  // namespace

// A "\\" in actionVal gives one backslash and "\N" gives the text of group N. A group at or above
// matchCount, or any other escape, ends the call with the field unchanged. For the field "GET
// /a.html", the pattern "/(\w+)\.html" and actionVal "/\1.htm", the replacement is "/a.htm" and
// the field becomes "GET /a.htm".
void LogFilterRuleT::RegexReplace(int fieldCapacity) {
  if (matchCount < 0 || fieldText == nullptr) return;
  char replacement[kMaxReplaced + 1];
  size_t used = 0;
  const char* text = fieldText;
  if (strchr(actionVal, '\\') == nullptr) {
    Append(replacement, used, actionVal, strlen(actionVal));
  } else {
    for (const char* p = actionVal; *p != '\0'; ++p) {
      if (*p != '\\') {
        Append(replacement, used, p, 1);
        continue;
      }
      char next = p[1];
      if (next == '\\') {
        Append(replacement, used, p, 1);
      } else if (next >= '0' && next <= '9') {
        int group = next - '0';
        if (group >= matchCount) return;
        int start = ovector[2 * group], end = ovector[2 * group + 1];
        if (start >= 0) Append(replacement, used, text + start, end - start);
      } else {
        return;  // a backslash before anything else, or at the end
      }
      ++p;
    }
  }

  char result[kMaxReplaced + 1];
  size_t length = 0;
  size_t textLen = strlen(text);
  // The result is the text before the match, then the replacement, then the text after it.
  size_t matchStart = ovector[0], matchEnd = ovector[1];
  Append(result, length, text, matchStart);
  Append(result, length, replacement, used);
  Append(result, length, text + matchEnd, textLen - matchEnd);
  // The result is cut to the field's capacity less its terminator.
  if (length > static_cast<size_t>(fieldCapacity) - 1) length = fieldCapacity - 1;
  memcpy(fieldText, result, length);
  fieldText[length] = '\0';
}
