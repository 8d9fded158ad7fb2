#include "engine/LogFilterManager.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LogFilterManagerT::LogFilterManagerT() {
  for (int c = 0; c < 256; ++c) lowerCase[c] = static_cast<unsigned char>(c);
}

LogFilterManagerT::~LogFilterManagerT() {
  CloseAllOutputs();
  ClearSections();
}

void LogFilterManagerT::SetOutputDir(const char* folder) {
  // Names with a macro lead elsewhere from another folder.
  if (strncmp(outputDir, folder, sizeof outputDir - 1) != 0) macroFiles.Clear();
  engine::CopyCut(outputDir, sizeof outputDir, folder);
}

void LogFilterManagerT::ClearSections() {
  macroFiles.Clear();  // its keys name rules
  presplitRules.clear();
  postsplitRules.clear();
  postdatabaseRules.clear();
}

void LogFilterManagerT::Prepare() {
  CloseAllOutputs();
  outputs.ResetFailures();
  loopLimitCount = 0;
  asciiLowerCase = true;
  for (int c = 0; c < 256; ++c) {
    lowerCase[c] = static_cast<unsigned char>(tolower(c));
    if (lowerCase[c] != (c >= 'A' && c <= 'Z' ? c + 32 : c)) asciiLowerCase = false;
  }
  BindAllFields();
  PrepareSection(presplitRules);
  PrepareSection(postsplitRules);
  PrepareSection(postdatabaseRules);
}

namespace {

bool TestsItsField(const LogFilterRuleT& rule) {
  return rule.condition >= kCondEqual && rule.condition <= kCondNotEqualNumber;
}

bool ChangesItsField(const LogFilterRuleT& rule) {
  return rule.action == kActionReplace || rule.action == kActionRegexReplace ||
         rule.action == kActionScramble;
}

SlotSet SlotOf(int field) {
  const int slot = engine::FieldSlot(field);
  return slot >= 0 ? SlotBit(slot) : 0;
}

}  // namespace

SlotSet LogFilterManagerT::SlotsInUse() const {
  SlotSet slots = 0;
  for (const LogFilterSectionT* section : {&presplitRules, &postsplitRules, &postdatabaseRules}) {
    for (const LogFilterRuleT& rule : *section) {
      if (!rule.enabled) continue;  // never runs
      if (TestsItsField(rule) || ChangesItsField(rule)) slots |= SlotOf(rule.field);
      slots |= SlotOf(rule.macroField);
    }
  }
  return slots;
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
  // A jump goes to the first rule of its own section with the target's name. One index
  // of first names keeps a script of many jumps linear to prepare.
  std::unordered_map<std::string_view, int> firstRuleNamed;
  for (size_t i = 0; i < section.size(); ++i)
    firstRuleNamed.try_emplace(section[i].name, static_cast<int>(i));
  for (LogFilterRuleT& rule : section) {
    if (rule.action != kActionGoto) continue;
    auto target = firstRuleNamed.find(rule.actionVal);
    rule.gotoIndex = target == firstRuleNamed.end() ? -1 : target->second;
  }
  for (LogFilterRuleT& rule : section) rule.Prepare();
}

bool LogFilterManagerT::RunSection(LogFilterSectionT& section) {
  const size_t n = section.size();
  // Counting every rule visited bounds the work, whatever the shape of the loop.
  const size_t budget = n > kMaxRuleEvaluationsPerLine ? n : kMaxRuleEvaluationsPerLine;
  size_t evaluations = 0;
  size_t i = 0;
  while (i < n) {
    if (++evaluations > budget) {
      NoteLoopLimit();
      return false;
    }
    LogFilterRuleT& rule = section[i];
    if (!rule.enabled || !ApplyRule(rule)) {
      ++i;
    } else if (rule.action == kActionGoto) {
      if (rule.gotoIndex == -1) {
        ++i;
      } else {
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

void LogFilterManagerT::NoteLoopLimit() {
  if (lineHitLoopLimit) return;  // lines are counted, not sections
  lineHitLoopLimit = true;
  ++loopLimitCount;
}

bool LogFilterManagerT::ApplyRule(LogFilterRuleT& rule) {
  if (!TestCondition(rule)) return false;
  DoAction(rule);
  return true;
}

void LogFilterManagerT::LowerCopy(const char* text, char* copy) const {
  const size_t length = strlen(text);
  size_t i = 0;
#if defined(__SSE2__)
  // In the C locale and in UTF-8 ones only A to Z have another lower case: sixteen
  // bytes at a time then.
  if (asciiLowerCase) {
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; i + 16 <= length; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      // Signed comparisons: bytes from 0x80 on count as negative, so never as letters.
      const __m128i upper =
          _mm_and_si128(_mm_cmpgt_epi8(bytes, beforeA), _mm_cmplt_epi8(bytes, afterZ));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + i),
                       _mm_or_si128(bytes, _mm_and_si128(upper, caseBit)));
    }
  }
#endif
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (; i <= length; ++i) copy[i] = static_cast<char>(lowerCase[p[i]]);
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
      NoteLineChanged();
      engine::CopyCut(rule.fieldText, engine::FieldCapacity(rule.field), rule.actionVal);
      RebuildLine(rule);
      break;
    case kActionRegexReplace:
      if (rule.fieldText == nullptr || rule.condition != kCondRegex) break;
      NoteLineChanged();
      rule.RegexReplace(engine::FieldCapacity(rule.field));
      RebuildLine(rule);
      break;
    case kActionScramble:
      if (rule.fieldText == nullptr) break;
      NoteLineChanged();
      Scramble(rule);
      RebuildLine(rule);
      break;
    default:  // nothing, discard, keep, alert; goto is the section's
      break;
  }
}

int32_t scrambleSalt = 0;

void SeedScrambleSalt() {
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(time(nullptr)));
  scrambleSalt = static_cast<int32_t>(generator() % 32768);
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
  // A field the line does not have has no place to splice into; the line stays whole.
  if (slot < 0 || !FoundInLine(*record, slot)) return;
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

  // The tail moves to its new place first; the text comes from the record, never the line.
  constexpr int kMax = kLineCapacity - 1;
  const int fit = textLength < kMax - start ? textLength : kMax - start;
  const int tailLength = lineLength - end;
  const int tailFit = tailLength < kMax - start - fit ? tailLength : kMax - start - fit;
  memmove(line + start + fit, line + end, tailFit);
  memcpy(line + start, text, fit);
  line[start + fit + tailFit] = '\0';
}

void LogFilterManagerT::WriteToRuleFile(LogFilterRuleT& rule) {
  if (rule.cachedFile != nullptr) {
    WriteLine(rule.cachedFile);
    return;
  }
  if (!rule.fileNameHasMacros) {
    rule.cachedFile = OpenOutputFile(rule.outputFile);
    WriteLine(rule.cachedFile);
    return;
  }
  const char* text = engine::FieldTextOf(rule.macroField, line, record);
  const std::string_view value = text == nullptr ? "" : text;
  if (LogFilterOutputFileT** known = macroFiles.Find(&rule, value)) {
    WriteLine(*known);
    return;
  }
  LogFilterOutputFileT* out = OpenOutputFile(rule.outputFile);
  macroFiles.Add(&rule, value, out);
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

// The macro is expanded before the name is joined to the folder, so that a '%' in the
// log's folder is never taken for one.
LogFilterOutputFileT* LogFilterManagerT::OpenOutputFile(const char* name) {
  char expanded[1024];
  size_t used = ExpandFileNameMacro(name, expanded, sizeof expanded);
  // Only a leading '/' makes a name absolute here; "c:x" is a relative name like any other.
  // It is the script's own '/' that counts: a name that starts with a macro stays in the
  // folder, also when the field is empty.
  if (name[0] == '/') return outputs.GetOrOpen(std::string_view(expanded, used));
  char joined[1024];
  size_t joinedLength = AppendCut(joined, 0, sizeof joined, outputDir, strlen(outputDir));
  joinedLength = AppendCut(joined, joinedLength, sizeof joined, expanded, used);
  return outputs.GetOrOpen(std::string_view(joined, joinedLength));
}

size_t LogFilterManagerT::ExpandFileNameMacro(const char* name, char* expanded,
                                              size_t capacity) const {
  const char* first = strchr(name, '%');
  const char* second = first == nullptr ? nullptr : strchr(first + 1, '%');
  if (second == nullptr) return AppendCut(expanded, 0, capacity, name, strlen(name));

  char fieldName[256];
  size_t nameLength = second - first - 1;
  if (nameLength > sizeof fieldName - 1) nameLength = sizeof fieldName - 1;
  memcpy(fieldName, first + 1, nameLength);
  fieldName[nameLength] = '\0';

  size_t used = AppendCut(expanded, 0, capacity, name, first - name);
  used = AppendSafeFileNamePart(expanded, used, capacity, FieldValueByName(fieldName));
  return AppendCut(expanded, used, capacity, second + 1, strlen(second + 1));
}

const char* LogFilterManagerT::FieldValueByName(const char* fieldName) const {
  const char* text = engine::FieldTextOf(engine::FindKeyword(fieldKeywords, fieldName), line, record);
  return text == nullptr ? "" : text;
}
