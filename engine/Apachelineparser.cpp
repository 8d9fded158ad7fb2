#include "engine/Apachelineparser.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ByteScan.h"

namespace {

// Copies len bytes of the line being parsed into a buffer of the given capacity, cut
// to capacity - 1, and terminates it. Returns the stored length. Copies in blocks of 16
// where the buffer has room for the last whole block: the line's copy may be read past
// its end, and bytes after a text's terminating zero mean nothing.
int CopyLinePart(char* buffer, int capacity, const char* text, int len) {
  if (len > capacity - 1) len = capacity - 1;
#if defined(__SSE2__)
  if (((len + 15) & ~15) <= capacity) {
    for (int i = 0; i < len; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
  } else {
    memcpy(buffer, text, len);
  }
#else
  memcpy(buffer, text, len);
#endif
  buffer[len] = '\0';
  return len;
}

// The first byte in [p, end) that is c, or end.
const char* FindBefore(const char* p, const char* end, char c) {
  const void* at = p < end ? memchr(p, c, static_cast<size_t>(end - p)) : nullptr;
  return at == nullptr ? end : static_cast<const char*>(at);
}

int64_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

void engine::ClearFields(LogLineFieldsT& r) {
  r.host[0] = r.ident[0] = r.frank[0] = r.date[0] = '\0';
  r.method[0] = r.url[0] = r.protocol[0] = r.retcode[0] = r.size[0] = '\0';
  r.referer[0] = r.refererDomain[0] = r.refererSearch[0] = r.agent[0] = '\0';
  r.retcodeValue = r.sizeValue = 0;
  r.dateTime = r.dateOnly = 0;
  memset(r.fieldStart, 0, sizeof r.fieldStart);
  memset(r.fieldLength, 0, sizeof r.fieldLength);
  r.foundSlots = 0;
}

void engine::ClearSlots(LogLineFieldsT& r, SlotSet slots) {
  char* const texts[] = {nullptr, r.host, r.ident, r.frank, r.date, r.method, r.url,
                         r.protocol, r.retcode, r.size, r.referer, r.refererDomain,
                         r.refererSearch, r.agent};
  for (int slot = kSlotHost; slot <= kSlotAgent; ++slot) {
    if ((slots & SlotBit(slot)) == 0) continue;
    texts[slot][0] = '\0';
    r.fieldStart[slot] = r.fieldLength[slot] = 0;
  }
  if ((slots & SlotBit(kSlotRetcode)) != 0) r.retcodeValue = 0;
  if ((slots & SlotBit(kSlotSize)) != 0) r.sizeValue = 0;
  if ((slots & SlotBit(kSlotDate)) != 0) r.dateTime = r.dateOnly = 0;
  r.foundSlots &= ~slots;
}

int32_t engine::AsciiToInt32(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;  // the C locale's white space
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + (*p++ - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

void LogFileLineParser::ParseLine(const char*, LogLineFieldsT&) {}

void LogFileLineParser_Apache::ParseLine(const char* line, LogLineFieldsT& fields) {
  static_assert(sizeof text >= kLineCapacity + kByteScanPadding);
  const size_t length = strnlen(line, kLineCapacity - 1);
  memcpy(text, line, length);
  text[length] = '\0';
  ParsePaddedLine(text, fields);
}

void LogFileLineParser_Apache::ParsePaddedLine(const char* line, LogLineFieldsT& fields,
                                               SlotSet slots) {
  static_assert(kLineCapacity <= LineScanner::kMaxLength + 1);
  lineStart = cursor = line;
  record = &fields;
  wanted = slots;
  fields.foundSlots &= ~slots;
  scan.Start(line);
  ParseFields();
}

void LogFileLineParser_Apache::ParseFields() {
  LogLineFieldsT& r = *record;
  r.fieldStart[kSlotLine] = r.fieldLength[kSlotLine] = 0;
  WalkFields();
  if (Wants(kSlotSize)) r.sizeValue = engine::AsciiToInt32(r.size);
  if (Wants(kSlotRetcode)) r.retcodeValue = engine::AsciiToInt32(r.retcode);
  if (!Wants(kSlotDate)) return;
  if (skipDateParsing)
    r.dateOnly = r.dateTime = 0;
  else
    ParseApacheDate(r.date, r.dateOnly, r.dateTime);
}

// The field steps in their order, up to the last one that a wanted slot needs: every
// field starts where the one before it ended.
void LogFileLineParser_Apache::WalkFields() {
  LogLineFieldsT& r = *record;
  ParseWord(r.host, sizeof r.host, kSlotHost);
  if (!WantsAfter(kSlotHost)) return;
  ParseWord(r.ident, sizeof r.ident, kSlotIdent);
  if (!WantsAfter(kSlotIdent)) return;
  ParseWord(r.frank, sizeof r.frank, kSlotFrank);
  if (!WantsAfter(kSlotFrank)) return;
  ParseDelimited(r.date, sizeof r.date, '[', ']', kSlotDate);
  if (!WantsAfter(kSlotDate)) return;
  SplitRequest();
  if (!WantsAfter(kSlotProtocol)) return;
  ParseWord(r.retcode, sizeof r.retcode, kSlotRetcode);
  if (!WantsAfter(kSlotRetcode)) return;
  ParseWord(r.size, sizeof r.size, kSlotSize);
  if (!WantsAfter(kSlotSize)) return;
  ParseReferer();
  if (!WantsAfter(kSlotRefererSearch)) return;
  ParseDelimited(r.agent, sizeof r.agent, '"', '"', kSlotAgent);
}

bool LogFileLineParser_Apache::ParseWord(char* buffer, int capacity, int slot) {
  if (*cursor != '\0') MarkFound(slot);
  const int start = Offset(cursor);
  const int end = scan.Next(LineScanner::kBlank, start);
  record->fieldStart[slot] = start;
  record->fieldLength[slot] = end - start;
  if (Wants(slot)) CopyLinePart(buffer, capacity, cursor, end - start);
  cursor = lineStart + end;
  while (*cursor == ' ') ++cursor;
  return true;
}

// Finds a delimited text at the cursor and gives its start and length; the cursor moves
// past it and the blanks after it. False, with start and length 0 and the cursor where it
// was, when the opening byte is missing; false, with the start given, length 0 and the
// cursor at the end, when the closing one is. Inlined into both callers, so that the
// start and length stay in registers until a slot takes them, if one does.
[[gnu::always_inline]] inline bool LogFileLineParser_Apache::ScanDelimited(
    char opening, char closing, int& start, int& length) {
  length = 0;
  if (*cursor != opening) {
    start = 0;
    return false;
  }
  ++cursor;
  const int from = Offset(cursor);
  start = from;
  const LineScanner::Set closers =
      closing == ']' ? LineScanner::kCloseOrEscape : LineScanner::kQuoteOrEscape;
  int at = from;
  for (;;) {
    at = scan.Next(closers, at);
    const char c = lineStart[at];
    if (c == closing) break;
    if (c == '\\' && lineStart[at + 1] != '\0') {  // an escaped byte never closes the field
      at += 2;
      continue;
    }
    // No closing byte: every later field stays empty.
    cursor = lineStart + (c == '\0' ? at : at + 1);
    return false;
  }
  length = at - from;
  cursor = lineStart + at + 1;
  while (*cursor == ' ') ++cursor;
  return true;
}

// ScanDelimited, recorded in the slot.
bool LogFileLineParser_Apache::FindDelimited(char opening, char closing, int slot) {
  int start, length;
  const bool found = ScanDelimited(opening, closing, start, length);
  record->fieldStart[slot] = start;
  record->fieldLength[slot] = length;
  if (found) MarkFound(slot);
  return found;
}

bool LogFileLineParser_Apache::ParseDelimited(char* buffer, int capacity, char opening,
                                              char closing, int slot) {
  const bool found = FindDelimited(opening, closing, slot);
  if (Wants(slot)) {
    if (found)
      CopyLinePart(buffer, capacity, lineStart + record->fieldStart[slot],
                   record->fieldLength[slot]);
    else
      buffer[0] = '\0';
  }
  return found;
}

namespace {

// The length of a delimited field's text as stored: its whole length, cut.
int StoredLength(bool found, int wholeLength, int capacity) {
  if (!found) return 0;
  return wholeLength < capacity ? wholeLength : capacity - 1;
}

}  // namespace

// The request is split as it is stored in url (cut to 1023 bytes), which holds the same
// bytes as the line from the request's start on; so the parts are copied straight from
// the line.
bool LogFileLineParser_Apache::SplitRequest() {
  LogLineFieldsT& r = *record;
  if (!Wants(kSlotMethod) && !Wants(kSlotUrl) && !Wants(kSlotProtocol)) {
    // Only the cursor moves on. Slot url keeps its place: the request's span is wider than
    // the url, and a later change of the url would be spliced over the whole request.
    int start, length;
    return ScanDelimited('"', '"', start, length);
  }
  const bool found = FindDelimited('"', '"', kSlotUrl);
  const int stored = StoredLength(found, r.fieldLength[kSlotUrl], sizeof r.url);
  const char* request = lineStart + r.fieldStart[kSlotUrl];
  const char* end = request + stored;
  r.fieldStart[kSlotMethod] = r.fieldStart[kSlotUrl];
  const char* blank = found ? lineStart + scan.Next(LineScanner::kBlank, Offset(request)) : end;
  if (blank > end) blank = end;
  if (blank == end) {
    CopyLinePart(r.url, sizeof r.url, request, stored);
    r.method[0] = r.protocol[0] = '\0';
    r.fieldStart[kSlotMethod] = r.fieldLength[kSlotMethod] = 0;
    r.fieldStart[kSlotProtocol] = r.fieldLength[kSlotProtocol] = 0;
    return false;
  }
  MarkFound(kSlotMethod);
  const int m = static_cast<int>(blank - request);
  r.fieldStart[kSlotUrl] += m + 1;
  r.fieldLength[kSlotUrl] -= m + 1;
  r.fieldLength[kSlotMethod] = CopyLinePart(r.method, sizeof r.method, request, m);

  const char* url = blank + 1;
  const char* last = end - 1;
  while (last >= url && *last != ' ') --last;
  if (last < url) {
    CopyLinePart(r.url, sizeof r.url, url, static_cast<int>(end - url));
    r.protocol[0] = '\0';
    r.fieldStart[kSlotProtocol] = r.fieldLength[kSlotProtocol] = 0;
    return false;
  }
  MarkFound(kSlotProtocol);
  const int blankAt = static_cast<int>(last - url);
  const int p = static_cast<int>(end - last - 1);
  CopyLinePart(r.url, sizeof r.url, url, blankAt);
  r.fieldLength[kSlotUrl] -= p + 1;
  r.fieldLength[kSlotProtocol] = CopyLinePart(r.protocol, sizeof r.protocol, last + 1, p);
  r.fieldStart[kSlotProtocol] = r.fieldStart[kSlotUrl] + blankAt + 1;
  return true;
}

bool LogFileLineParser_Apache::ParseReferer() {
  LogLineFieldsT& r = *record;
  const bool found = ParseDelimited(r.referer, sizeof r.referer, '"', '"', kSlotReferer);
  if (!Wants(kSlotRefererDomain) && !Wants(kSlotRefererSearch)) return found;
  // Only the stored text is searched, never bytes of a longer referer that were cut.
  const int stored = StoredLength(found, r.fieldLength[kSlotReferer], sizeof r.referer);
  const char* referer = lineStart + r.fieldStart[kSlotReferer];
  const char* end = referer + stored;
  const char* scheme = FindBefore(referer, end, ':');
  while (scheme != end && (end - scheme < 3 || scheme[1] != '/' || scheme[2] != '/'))
    scheme = FindBefore(scheme + 1, end, ':');
  const char* host = scheme == end ? end : scheme + 3;
  const char* slash = FindBefore(host, end, '/');
  if (slash == end) {
    r.refererDomain[0] = r.refererSearch[0] = '\0';
    r.fieldStart[kSlotRefererDomain] = r.fieldLength[kSlotRefererDomain] = 0;
    r.fieldStart[kSlotRefererSearch] = r.fieldLength[kSlotRefererSearch] = 0;
    return false;
  }
  MarkFound(kSlotRefererDomain);
  MarkFound(kSlotRefererSearch);  // at the query, or empty at the referer's end
  r.fieldLength[kSlotRefererDomain] = CopyLinePart(r.refererDomain, sizeof r.refererDomain, host,
                                              static_cast<int>(slash - host));
  r.fieldStart[kSlotRefererDomain] = Offset(host);

  const char* query = FindBefore(slash, end, '?');
  if (query == end) {
    r.refererSearch[0] = '\0';
    r.fieldStart[kSlotRefererSearch] = r.fieldStart[kSlotReferer] + r.fieldLength[kSlotReferer];
    r.fieldLength[kSlotRefererSearch] = 0;
    return true;
  }
  r.fieldLength[kSlotRefererSearch] = CopyLinePart(r.refererSearch, sizeof r.refererSearch,
                                              query + 1, static_cast<int>(end - query - 1));
  r.fieldStart[kSlotRefererSearch] = Offset(query + 1);
  return true;
}

int DayNumber(int day, int month, int year) {
  static constexpr int kCumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Wide arithmetic, wrapped to 32 bits at the end: a log's year can be any digits.
  int64_t y = year;
  int64_t n = day + 365 * y + kCumulative[month - 1] + (y + 4) / 4 - y / 100 + y / 400;
  bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  if (leap && month <= 2) n -= 1;
  return static_cast<int>(Wrap32(n + 5));
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers of a date in the form of every log line, read at once: what reading each
// with AsciiToInt32 would give, for a text whose numbers have exactly their digits.
bool ReadWholeDateNumbers(const char* t, size_t length, int& year, int& day, int& hour,
                          int& minute, int& second) {
  constexpr int kDigits[] = {0, 1, 7, 8, 9, 10, 12, 13, 15, 16, 18, 19};
  constexpr int kAfterNumbers[] = {2, 11, 14, 17, 20};
  if (length < 20) return false;
  for (int at : kDigits)
    if (!IsDigit(t[at])) return false;
  for (int at : kAfterNumbers)
    if (IsDigit(t[at])) return false;
  auto two = [t](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  day = two(0);
  year = two(7) * 100 + two(9);
  hour = two(12);
  minute = two(15);
  second = two(18);
  return true;
}

int MonthOf(const char* t) {
  if (t[3] == 'f') return 2;
  if (t[3] == 's') return 9;
  if (t[3] == 'n') return 11;
  if (t[3] == 'd') return 12;
  if (t[5] == 'y') return 5;
  if (t[5] == 'l') return 7;
  if (t[4] == 'p') return 4;
  if (t[5] == 'r') return 3;
  if (t[4] == 'c') return 10;
  if (t[5] == 'g') return 8;
  if (t[4] == 'u') return 6;
  return 1;
}

}  // namespace

void ParseApacheDate(char* text, long double& dayCount, long double& dateTime) {
  // Read at fixed positions; a position beyond the end of the text counts as a zero byte.
  constexpr size_t kForm = 20;  // dd/Mon/yyyy:HH:MM:SS
  char t[kForm + 1] = {};
  size_t len = strnlen(text, kForm);
  for (size_t i = 3; i < 6 && i < len; ++i) text[i] = engine::AsciiToLower(text[i]);
  memcpy(t, text, len);
  auto numberAt = [&](size_t pos) { return pos < len ? engine::AsciiToInt32(text + pos) : 0; };

  int month = MonthOf(t);
  int year, day, hour, minute, second;
  if (!ReadWholeDateNumbers(text, len, year, day, hour, minute, second)) {
    year = numberAt(7);
    day = numberAt(0);
    hour = numberAt(12);
    minute = numberAt(15);
    second = numberAt(18);
  }
  if (hour > 23) hour = 0;

  int32_t days = static_cast<int32_t>(Wrap32(int64_t{DayNumber(day, month, year)} - kDayNumber18991230));
  int32_t seconds = static_cast<int32_t>(Wrap32(int64_t{hour} * 3600 + int64_t{minute} * 60 + second));
  double fraction = static_cast<double>(seconds * (1.0L / 86400.0L));
  dayCount = days;
  dateTime = static_cast<long double>(days) + fraction;
}
