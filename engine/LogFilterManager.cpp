#include "engine/LogFilterManager.h"

#include <cctype>
#include <cstring>
#include <string_view>

LogFilterManagerT::LogFilterManagerT() {
  for (int c = 0; c < 256; ++c) lowerCase[c] = static_cast<unsigned char>(c);
}

LogFilterManagerT::~LogFilterManagerT() {
  CloseAllOutputs();
  ClearSections();
}

void LogFilterManagerT::SetOutputDir(const char* folder) {
  engine::CopyCut(outputDir, sizeof outputDir, folder);
}

void LogFilterManagerT::ClearSections() {
  presplitRules.clear();
  postsplitRules.clear();
  postdatabaseRules.clear();
}

void LogFilterManagerT::Prepare() {
  CloseAllOutputs();
  outputs.ResetFailures();
  loopLimitCount = 0;
  for (int c = 0; c < 256; ++c) lowerCase[c] = static_cast<unsigned char>(tolower(c));
  BindAllFields();
  PrepareSection(presplitRules);
  PrepareSection(postsplitRules);
  PrepareSection(postdatabaseRules);
}

void LogFilterManagerT::BindAllFields() {
  BindSectionFields(presplitRules);
  BindSectionFields(postsplitRules);
  BindSectionFields(postdatabaseRules);
}

void LogFilterManagerT::BindSectionFields(LogFilterSectionT& section) {
  for (LogFilterRuleT& rule : section) rule.BindField(line, record);
}

void LogFilterManagerT::PrepareSection(LogFilterSectionT& section) {
  for (LogFilterRuleT& rule : section)
    if (rule.action == kActionGoto) rule.gotoIndex = FindRuleIndex(section, rule.actionVal);
  for (LogFilterRuleT& rule : section) rule.Prepare();
}

int LogFilterManagerT::FindRuleIndex(const LogFilterSectionT& section, const char* name) {
  for (size_t i = 0; i < section.size(); ++i)
    if (strcmp(section[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

bool LogFilterManagerT::RunSection(LogFilterSectionT& section) {
  const size_t n = section.size();
  int jumps = 0;
  size_t i = 0;
  while (i < n) {
    LogFilterRuleT& rule = section[i];
    if (!rule.enabled || !ApplyRule(rule)) {
      ++i;
    } else if (rule.action == kActionGoto) {
      if (rule.gotoIndex == -1) {
        ++i;
      } else {
        if (jumps == kMaxJumpsPerLine) return false;
        ++jumps;
        i = rule.gotoIndex;
      }
    } else if (rule.stopOnMatch) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

bool LogFilterManagerT::ApplyRule(LogFilterRuleT& rule) {
  if (!TestCondition(rule)) return false;
  DoAction(rule);
  return true;
}

void LogFilterManagerT::LowerCopy(const char* text, char* copy) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while ((*copy++ = static_cast<char>(lowerCase[*p++])) != '\0') {
  }
}

bool LogFilterManagerT::EqualIgnoringCase(const char* a, const char* b) const {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    if (lowerCase[*x] != lowerCase[*y]) return false;
    if (*x == '\0') return true;
  }
}

// The numeric conditions compare the field's number where it has one, else its date.
// False when the field has neither.
bool LogFilterManagerT::TestNumber(const LogFilterRuleT& rule, bool& holds) const {
  auto compare = [&](auto value, auto first, auto second) {
    switch (rule.condition) {
      case kCondLess: holds = value < first; break;
      case kCondGreater: holds = value > first; break;
      case kCondLessEqual: holds = value <= first; break;
      case kCondGreaterEqual: holds = value >= first; break;
      case kCondEqualNumber: holds = value == first; break;
      case kCondBetween: holds = first <= value && value <= second; break;
      default: holds = value != first; break;
    }
  };
  if (rule.fieldInt != nullptr)
    compare(*rule.fieldInt, rule.val1Int, rule.val2Int);
  else if (rule.fieldDate != nullptr)
    compare(*rule.fieldDate, rule.val1Date, rule.val2Date);
  else
    return false;
  return true;
}

bool LogFilterManagerT::TestCondition(LogFilterRuleT& rule) {
  // A field text is at most 1999 bytes (the line), so this copy never overflows.
  char lowered[4096];
  bool holds;
  const char* text = rule.fieldText;
  switch (rule.condition) {
    case kCondAlways: holds = true; break;
    case kCondNever: holds = false; break;
    case kCondEqual:
    case kCondNotEqual: {
      if (text == nullptr) return false;
      bool equal = rule.caseSensitive ? strcmp(text, rule.val1) == 0
                                      : EqualIgnoringCase(text, rule.val1);
      holds = equal == (rule.condition == kCondEqual);
      break;
    }
    case kCondContains:
      if (text == nullptr) return false;
      if (!rule.caseSensitive) LowerCopy(text, lowered), text = lowered;
      holds = strstr(text, rule.val1) != nullptr;
      break;
    case kCondContainedIn:
      if (text == nullptr) return false;
      if (!rule.caseSensitive) LowerCopy(text, lowered), text = lowered;
      holds = strstr(rule.val1, text) != nullptr;
      break;
    case kCondRegex:
      if (text == nullptr) return false;
      holds = rule.MatchRegex(text);
      break;
    case kCondDateRange:
      if (rule.fieldDate == nullptr) return false;
      holds = rule.val1Date <= *rule.fieldDate && *rule.fieldDate <= rule.val2Date;
      break;
    case kCondLess:
    case kCondGreater:
    case kCondLessEqual:
    case kCondGreaterEqual:
    case kCondEqualNumber:
    case kCondBetween:
    case kCondNotEqualNumber:
      if (!TestNumber(rule, holds)) return false;
      break;
    default:
      return false;
  }
  return holds ? rule.notInverted : !rule.notInverted;
}

void LogFilterManagerT::DoAction(LogFilterRuleT& rule) {
  switch (rule.action) {
    case kActionWrite:
      WriteToRuleFile(rule);
      break;
    case kActionReplace:
      if (rule.fieldText == nullptr) break;
      engine::CopyCut(rule.fieldText, engine::FieldCapacity(rule.field), rule.actionVal);
      RebuildLine(rule);
      break;
    case kActionRegexReplace:
      if (rule.fieldText == nullptr || rule.condition != kCondRegex) break;
      rule.RegexReplace(engine::FieldCapacity(rule.field));
      RebuildLine(rule);
      break;
    case kActionScramble:
      if (rule.fieldText == nullptr) break;
      Scramble(rule);
      RebuildLine(rule);
      break;
    default:  // nothing, discard, keep, alert; goto is the section's
      break;
  }
}

void LogFilterManagerT::Scramble(const LogFilterRuleT& rule) {
  const uint32_t salt = static_cast<uint32_t>(scrambleSalt);
  const unsigned char saltBytes[4] = {
      static_cast<unsigned char>(salt), static_cast<unsigned char>(salt >> 8),
      static_cast<unsigned char>(salt >> 16), static_cast<unsigned char>(salt >> 24)};
  adler.Update(rule.fieldText, strlen(rule.fieldText), false);
  uint32_t value = adler.Update(saltBytes, sizeof saltBytes, true);
  if (rule.field == kFieldHost)
    FormatDottedQuad(rule.fieldText, value);
  else
    FormatHex(rule.fieldText, value);
}

void LogFilterManagerT::FormatDottedQuad(char* destination, uint32_t value) {
  char* out = destination;
  for (int i = 0; i < 4; ++i) {
    unsigned byte = (value >> (8 * i)) & 0xFF;
    if (byte >= 100) *out++ = static_cast<char>('0' + byte / 100);
    if (byte >= 10) *out++ = static_cast<char>('0' + byte / 10 % 10);
    *out++ = static_cast<char>('0' + byte % 10);
    *out++ = i < 3 ? '.' : '\0';
  }
}

void LogFilterManagerT::FormatHex(char* destination, uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) {
    unsigned byte = (value >> (8 * i)) & 0xFF;
    destination[2 * i] = kDigits[byte >> 4];
    destination[2 * i + 1] = kDigits[byte & 0xF];
  }
  destination[8] = '\0';
}

void LogFilterManagerT::ResizeField(int slot, int newLength, int& start, int& end) {
  start = record->fieldStart[slot];
  int oldLength = record->fieldLength[slot];
  end = start + oldLength;
  record->fieldLength[slot] = newLength;
  for (int later = slot + 1; later <= kSlotAgent; ++later)
    record->fieldStart[later] += newLength - oldLength;
}

void LogFilterManagerT::RebuildLine(const LogFilterRuleT& rule) {
  const int slot = engine::FieldSlot(rule.field);
  if (slot < 0) return;
  const char* text = rule.fieldText;
  const int textLength = static_cast<int>(strlen(text));
  int start, end;
  ResizeField(slot, textLength, start, end);

  // The recorded positions may describe an older, longer line (after the field "line"
  // itself was changed): never splice beyond the text that is there.
  const int lineLength = static_cast<int>(strlen(line));
  if (start > lineLength) start = lineLength;
  if (start < 0) start = 0;
  if (end > lineLength) end = lineLength;
  if (end < start) end = start;

  constexpr int kMax = kLineCapacity - 1;
  char tail[kLineCapacity];
  const int tailLength = lineLength - end;
  memcpy(tail, line + end, tailLength);
  int length = start;
  const int fit = textLength < kMax - length ? textLength : kMax - length;
  memcpy(line + length, text, fit);
  length += fit;
  const int tailFit = tailLength < kMax - length ? tailLength : kMax - length;
  memcpy(line + length, tail, tailFit);
  length += tailFit;
  line[length] = '\0';
}

void LogFilterManagerT::WriteToRuleFile(LogFilterRuleT& rule) {
  if (rule.cachedFile != nullptr) {
    WriteLine(rule.cachedFile);
    return;
  }
  char name[1024];
  const char* file = rule.outputFile;
  if (file[0] == '/' || (file[0] != '\0' && file[1] == ':')) {
    engine::CopyCut(name, sizeof name, file);
  } else {
    size_t dirLength = strnlen(outputDir, sizeof name - 1);
    memcpy(name, outputDir, dirLength);
    engine::CopyCut(name + dirLength, sizeof name - dirLength, file);
  }
  FILE* out = OpenOutputFile(name);
  if (!rule.fileNameHasMacros) rule.cachedFile = out;
  WriteLine(out);
}

namespace {

// Appends a field's text to a file name, made safe for it: no folder separators and no
// control bytes, and never a whole "." or "..", so that a log line cannot choose a file
// outside the folder the script names.
size_t AppendSafeFileNamePart(char* out, size_t used, size_t capacity, const char* value) {
  if (strcmp(value, ".") == 0 || strcmp(value, "..") == 0) value = "_";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value);
       *p != '\0' && used < capacity - 1; ++p) {
    bool unsafe = *p == '/' || *p == '\\' || *p < 0x20;
    out[used++] = unsafe ? '_' : static_cast<char>(*p);
  }
  return used;
}

size_t AppendCut(char* out, size_t used, size_t capacity, const char* text, size_t length) {
  if (length > capacity - 1 - used) length = capacity - 1 - used;
  memcpy(out + used, text, length);
  return used + length;
}

}  // namespace

FILE* LogFilterManagerT::OpenOutputFile(const char* name) {
  const char* first = strchr(name, '%');
  const char* second = first == nullptr ? nullptr : strchr(first + 1, '%');
  if (second == nullptr) return outputs.GetOrOpen(name);

  char fieldName[256];
  size_t nameLength = second - first - 1;
  if (nameLength > sizeof fieldName - 1) nameLength = sizeof fieldName - 1;
  memcpy(fieldName, first + 1, nameLength);
  fieldName[nameLength] = '\0';

  char expanded[1024];
  size_t used = AppendCut(expanded, 0, sizeof expanded, name, first - name);
  used = AppendSafeFileNamePart(expanded, used, sizeof expanded, FieldValueByName(fieldName));
  used = AppendCut(expanded, used, sizeof expanded, second + 1, strlen(second + 1));
  return outputs.GetOrOpen(std::string_view(expanded, used));
}

const char* LogFilterManagerT::FieldValueByName(const char* fieldName) const {
  const char* text = engine::FieldTextOf(engine::FindKeyword(fieldKeywords, fieldName), line, record);
  return text == nullptr ? "" : text;
}
