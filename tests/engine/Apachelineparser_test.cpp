/*
 * Tests the parser that splits an Apache log line into a record of text slots, each with its start
 * offset and length in the line, plus the numbers and date values read from them. Parse fills a
 * record with stale bytes, clears it with ClearFields and runs a fresh parser, as happens when a
 * record is reused for the next line. A parameterised table checks the text, start and length of
 * one slot per case. Other tests check which slots count as found, and that a parse of one slot
 * matches a whole parse and leaves the other slots alone. Further tests cover copies at block and
 * buffer edges, numbers, date forms, and input that must never overrun a buffer.
 */
#include "engine/Apachelineparser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/CaseName.h"

namespace {

// A combined-format line with user, referer and agent, so every slot is found; its referer splits
// into the host "h" and the query "x=1".
const char kCombined[] =
    "10.0.0.1 - u1 [10/Oct/2000:13:55:36 -0700] \"GET /a.gif HTTP/1.0\" 200 2326 "
    "\"s://h/p.html?x=1\" \"A/1\"\n";

// skipDates defaults to false, so the date text and the date values are converted unless a caller
// asks otherwise.
LogLineFieldsT Parse(const std::string& line, bool skipDates = false) {
  LogLineFieldsT record;
  memset(&record, 0x5A, sizeof record);  // stale bytes, as from an earlier line
  // The clear comes after the stale fill, so the record the parser starts from is exactly what
  // ClearFields leaves and not leftover bytes.
  engine::ClearFields(record);
  LogFileLineParser_Apache parser;
  parser.SetSkipDateParsing(skipDates);
  parser.ParseLine(line.c_str(), record);
  return record;
}

// Maps a slot constant to the record's text buffer so that table cases can name a slot by number;
// an unknown slot gives an empty string, so the switch needs no default.
const char* TextOf(const LogLineFieldsT& r, int slot) {
  switch (slot) {
    case kSlotHost: return r.host;
    case kSlotIdent: return r.ident;
    case kSlotFrank: return r.frank;
    case kSlotDate: return r.date;
    case kSlotMethod: return r.method;
    case kSlotUrl: return r.url;
    case kSlotProtocol: return r.protocol;
    case kSlotRetcode: return r.retcode;
    case kSlotSize: return r.size;
    case kSlotReferer: return r.referer;
    case kSlotRefererDomain: return r.refererDomain;
    case kSlotRefererSearch: return r.refererSearch;
    case kSlotAgent: return r.agent;
  }
  return "";
}

// Gives the first occurrence only, so a case whose text also appears earlier in the line needs an
// explicit start. For example, "200" first occurs inside the date's "2000", so the retcode case
// starts after the request's closing quote and blank.
int Offset(const std::string& line, const std::string& part) {
  return static_cast<int>(line.find(part));
}

// One table row: the line, the slot to inspect, and the text, start and length expected there,
// where -1 derives the start or length from the text.
struct FieldCase {
  const char* what;
  std::string line;
  int slot;
  std::string text;
  int start;   // -1: the offset of `text` in the line
  int length;  // -1: the length of `text`
};

class FieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTable, TextStartAndLength) {
  const FieldCase& c = GetParam();
  // Date parsing is skipped here because a parsed date's text is rewritten in lower case (see
  // NumbersAndDates), and the table compares the date as written.
  LogLineFieldsT r = Parse(c.line, /*skipDates=*/true);
  EXPECT_EQ(c.text, TextOf(r, c.slot)) << c.what;
  // Start and length are compared separately from the text because a cut field keeps its full
  // recorded length while its buffer holds less.
  EXPECT_EQ(c.start < 0 ? Offset(c.line, c.text) : c.start, r.fieldStart[c.slot]) << c.what;
  EXPECT_EQ(c.length < 0 ? static_cast<int>(c.text.size()) : c.length, r.fieldLength[c.slot])
      << c.what;
}

// No referer or agent, and the line ends in CR LF, which the size word keeps as part of its text.
const std::string kCommon =
    "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] \"GET /i.html HTTP/1.1\" 200 2326\r\n";
// A 200-byte host: the buffer keeps 127 bytes plus the zero, while the recorded length stays 200.
const std::string kLongHost = std::string(200, 'h') + " - - [d] \"GET / HTTP/1.0\" 200 1\n";
// An agent as long as a line can carry it.
const std::string kLongAgent =
    "h - - [d] \"GET / P\" 200 1 \"-\" \"" + std::string(1950, 'a') + "\"\n";
// A referer with no slash after its host: it has neither a host part nor a query.
const std::string kRefHost = "h - - [d] \"GET / P\" 200 1 \"s://h\" \"A\"\n";
// A referer ending in a slash: host "h" is found and the query is empty, placed at the referer's
// closing quote.
const std::string kRefSlash = "h - - [d] \"GET / P\" 200 1 \"s://h/\" \"A\"\n";
// A query with no slash before it: like kRefHost, neither a host part nor a query is taken.
const std::string kRefQuery = "h - - [d] \"GET / P\" 200 1 \"s://h?x=1\" \"A\"\n";
// Backslash-escaped quotes inside the agent do not end it, and the backslashes stay in the text.
const std::string kEscaped = "h - - [d] \"GET / P\" 200 1 \"-\" \"A \\\"q\\\" B\"\n";
// The request's quote never closes and there is no line feed; the url is empty at the place of
// "GET", and the retcode is empty at the line's end.
const std::string kOpenQuote = "h - - [d] \"GET /x HTTP/1.0 200 5";
// A request of two words, with no protocol after the url.
const std::string kOneBlank = "h - - [d] \"GET /index.html\" 200 5\n";
// A blank inside the url: the protocol is taken from after the request's last blank, so the url
// keeps "/a b.html".
const std::string kInnerBlank = "h - - [d] \"GET /a b.html HTTP/1.1\" 200 5\n";

// CaseName turns each row's description into the name of its test.
INSTANTIATE_TEST_SUITE_P(
    Lines, FieldTable,
    ::testing::Values(
        FieldCase{"host", kCombined, kSlotHost, "10.0.0.1", 0, -1},
        FieldCase{"ident", kCombined, kSlotIdent, "-", -1, -1},
        FieldCase{"user", kCombined, kSlotFrank, "u1", -1, -1},
        FieldCase{"date kept as written", kCombined, kSlotDate, "10/Oct/2000:13:55:36 -0700", -1, -1},
        FieldCase{"method", kCombined, kSlotMethod, "GET", -1, -1},
        FieldCase{"url", kCombined, kSlotUrl, "/a.gif", -1, -1},
        FieldCase{"protocol", kCombined, kSlotProtocol, "HTTP/1.0", -1, -1},
        FieldCase{"retcode", kCombined, kSlotRetcode, "200", Offset(kCombined, "\" 200") + 2, -1},
        FieldCase{"size", kCombined, kSlotSize, "2326", -1, -1},
        FieldCase{"referer", kCombined, kSlotReferer, "s://h/p.html?x=1", -1, -1},
        FieldCase{"referer host", kCombined, kSlotRefererDomain, "h", Offset(kCombined, "s://h/") + 4, 1},
        FieldCase{"referer query", kCombined, kSlotRefererSearch, "x=1", -1, -1},
        FieldCase{"agent", kCombined, kSlotAgent, "A/1", -1, -1},
        FieldCase{"size word keeps CR LF", kCommon, kSlotSize, "2326\r\n", -1, -1},
        FieldCase{"no referer", kCommon, kSlotReferer, "", 0, 0},
        FieldCase{"no agent", kCommon, kSlotAgent, "", 0, 0},
        FieldCase{"overlong host cut", kLongHost, kSlotHost, std::string(127, 'h'), 0, 200},
        FieldCase{"overlong agent cut", kLongAgent, kSlotAgent, std::string(1023, 'a'),
                  Offset(kLongAgent, "\"a") + 1, 1950},
        FieldCase{"referer without slash: no host part", kRefHost, kSlotRefererDomain, "", 0, 0},
        FieldCase{"referer without slash: no query", kRefHost, kSlotRefererSearch, "", 0, 0},
        FieldCase{"referer host before slash", kRefSlash, kSlotRefererDomain, "h",
                  Offset(kRefSlash, "s://") + 4, 1},
        FieldCase{"empty query at the referer's end", kRefSlash, kSlotRefererSearch, "",
                  Offset(kRefSlash, "/\" \"A") + 1, 0},
        FieldCase{"query without slash: no host part", kRefQuery, kSlotRefererDomain, "", 0, 0},
        FieldCase{"query without slash: no query", kRefQuery, kSlotRefererSearch, "", 0, 0},
        FieldCase{"escaped quote stays", kEscaped, kSlotAgent, "A \\\"q\\\" B", -1, -1},
        FieldCase{"open quote: request empty", kOpenQuote, kSlotUrl, "",
                  Offset(kOpenQuote, "GET"), 0},
        FieldCase{"open quote: later fields empty", kOpenQuote, kSlotRetcode, "",
                  static_cast<int>(kOpenQuote.size()), 0},
        FieldCase{"open quote: no agent", kOpenQuote, kSlotAgent, "", 0, 0},
        FieldCase{"request of two words: url", kOneBlank, kSlotUrl, "/index.html", -1, -1},
        FieldCase{"request of two words: no protocol", kOneBlank, kSlotProtocol, "", 0, 0},
        FieldCase{"blank inside the url", kInnerBlank, kSlotUrl, "/a b.html", -1, -1},
        FieldCase{"protocol after the last blank", kInnerBlank, kSlotProtocol, "HTTP/1.1", -1, -1}),
    [](const auto& info) { return CaseName(info.param.what); });

// found builds a string of 13 marks, one per slot from host to agent, with 'y' where FoundInLine
// reports the slot.
TEST(ApacheLineParser, FoundSlots) {
  auto found = [](const std::string& line) {
    LogLineFieldsT r = Parse(line, /*skipDates=*/true);
    std::string slots;
    for (int slot = kSlotHost; slot <= kSlotAgent; ++slot) slots += FoundInLine(r, slot) ? 'y' : '-';
    return slots;
  };
  // host ident frank date method url protocol retcode size referer domain search agent
  EXPECT_EQ("yyyyyyyyyyyyy", found(kCombined));
  // The common format stops after the size, so the referer, its two parts and the agent are not
  // found.
  EXPECT_EQ("yyyyyyyyy----", found(kCommon));
  EXPECT_EQ("yyyyyy-yy----", found(kOneBlank));
  // With the request's quote left open, nothing after the date is found, not even the method.
  EXPECT_EQ("yyyy---------", found(kOpenQuote));
  // The referer is found but has no host part or query, while the agent after it still is found.
  EXPECT_EQ("yyyyyyyyyy--y", found(kRefHost));
  // Every slot is found here, including the query, which is empty but present.
  EXPECT_EQ("yyyyyyyyyyyyy", found(kRefSlash));
  // A lone host word with its line feed finds only the host; an empty line finds nothing.
  EXPECT_EQ("y------------", found("h\n"));
  EXPECT_EQ("-------------", found(""));
}

// Complete, cut and empty lines, so the partial-parse tests reach every early end of the parser.
const std::string kLinesOfEveryShape[] = {
    kCombined, kCommon,   kLongHost,   kRefHost,   kRefSlash, kRefQuery, kEscaped,
    kOpenQuote, kOneBlank, kInnerBlank, kLongAgent, "",        "h",       "h - - [d"};

// A parse of one slot fills it as a whole parse does, whatever the record held before.
TEST(ApacheLineParser, ParseOfSomeSlotsFillsThemAsAWholeParse) {
  // One parser serves every line and slot, so no state it keeps between calls may change a result.
  LogFileLineParser_Apache parser;
  for (const std::string& line : kLinesOfEveryShape) {
    const LogLineFieldsT whole = Parse(line);
    for (int slot = kSlotHost; slot <= kSlotAgent; ++slot) {
      // ParsePaddedLine reads a zeroed buffer with scan padding after the line; copying at most
      // kLineCapacity - 1 bytes keeps a terminating zero inside the capacity.
      char padded[kLineCapacity + kByteScanPadding] = {};
      line.copy(padded, kLineCapacity - 1);
      LogLineFieldsT part;
      // The record is filled with stale bytes and not cleared, so the one-slot parse must set
      // everything it reports for that slot by itself.
      memset(&part, 0x5A, sizeof part);
      // SlotBit(slot) asks for this one slot only, and the result must equal the whole parse for
      // that slot.
      parser.ParsePaddedLine(padded, part, SlotBit(slot));
      const std::string what = "slot " + std::to_string(slot) + " of: " + line;
      EXPECT_STREQ(TextOf(whole, slot), TextOf(part, slot)) << what;
      EXPECT_EQ(whole.fieldStart[slot], part.fieldStart[slot]) << what;
      EXPECT_EQ(whole.fieldLength[slot], part.fieldLength[slot]) << what;
      EXPECT_EQ(FoundInLine(whole, slot), FoundInLine(part, slot)) << what;
      // Slots with a value beside their text also have that value compared: the retcode, the size
      // and the date.
      if (slot == kSlotRetcode) {
        EXPECT_EQ(whole.retcodeValue, part.retcodeValue) << what;
      } else if (slot == kSlotSize) {
        EXPECT_EQ(whole.sizeValue, part.sizeValue) << what;
      } else if (slot == kSlotDate) {
        EXPECT_EQ(whole.dateTime, part.dateTime) << what;
      }
    }
  }
}

// The engine completes the record of a line that was split for some fields with the
// fields a later run reads: what was split before stays as it was, the url's place too.
TEST(ApacheLineParser, ParseOfSomeSlotsKeepsTheOthersOfTheSameLine) {
  // Copy each slot's text, place, length and found mark from a whole parse, then re-parse one slot
  // into that copy; every slot, the re-parsed one included, must come out unchanged.
  LogFileLineParser_Apache parser;
  for (const std::string& line : kLinesOfEveryShape) {
    const LogLineFieldsT whole = Parse(line);
    // The padded line is built once per line and reused for every slot, so the parse must not
    // write into its input.
    char padded[kLineCapacity + kByteScanPadding] = {};
    line.copy(padded, kLineCapacity - 1);
    for (int slot = kSlotHost; slot <= kSlotAgent; ++slot) {
      LogLineFieldsT part = whole;
      parser.ParsePaddedLine(padded, part, SlotBit(slot));
      for (int other = kSlotHost; other <= kSlotAgent; ++other) {
        const std::string what =
            "slot " + std::to_string(other) + " after " + std::to_string(slot) + " of: " + line;
        EXPECT_STREQ(TextOf(whole, other), TextOf(part, other)) << what;
        EXPECT_EQ(whole.fieldStart[other], part.fieldStart[other]) << what;
        EXPECT_EQ(whole.fieldLength[other], part.fieldLength[other]) << what;
        EXPECT_EQ(FoundInLine(whole, other), FoundInLine(part, other)) << what;
      }
    }
  }
}

// The parser copies fields in blocks of 16 where the buffer has room for the last one;
// every length around a block's edge and the buffer's capacity keeps its exact text.
TEST(ApacheLineParser, FieldCopiesAtTheEdgesOfTheirBlocksAndBuffers) {
  // Cycles through 23 characters from the given letter, so that a block copied from a wrong offset
  // gives different text.
  auto text = [](char first, int length) {
    std::string t;
    for (int i = 0; i < length; ++i) t += static_cast<char>(first + i % 23);
    return t;
  };
  // Each slot paired with the byte size of its buffer in the record.
  struct {
    int slot;
    int capacity;
  } fields[] = {{kSlotHost, 128}, {kSlotIdent, 64}, {kSlotDate, 30}, {kSlotProtocol, 64},
                {kSlotRetcode, 32}, {kSlotAgent, 1024}};
  for (const auto& f : fields) {
    // Lengths beside the 16-byte block edges and beside the buffer's capacity, up to one byte past
    // it.
    for (int length : {15, 16, 17, f.capacity - 17, f.capacity - 16, f.capacity - 15,
                       f.capacity - 1, f.capacity, f.capacity + 1}) {
      std::string host = "h", ident = "-", date = "d", protocol = "P", retcode = "200", agent = "A";
      // A reference to whichever field this row tests, so the other fields of the line keep their
      // short defaults.
      std::string& field = f.slot == kSlotHost ? host : f.slot == kSlotIdent ? ident
                         : f.slot == kSlotDate ? date : f.slot == kSlotProtocol ? protocol
                         : f.slot == kSlotRetcode ? retcode : agent;
      field = text('A', length);
      const std::string line = host + " " + ident + " u [" + date + "] \"GET /x " + protocol +
                               "\" " + retcode + " 7 \"r\" \"" + agent + "\"\n";
      LogLineFieldsT r = Parse(line, /*skipDates=*/true);
      // A field that does not fit keeps capacity - 1 bytes plus its zero; for example, a host of
      // 129 bytes stores 127.
      const int stored = length < f.capacity ? length : f.capacity - 1;
      EXPECT_EQ(field.substr(0, stored), TextOf(r, f.slot)) << f.slot << " " << length;
      // For any other slot, a cut field still records its length in the line, so an agent of 1025
      // bytes stores 1023 but records 1025.
      const int recorded = f.slot == kSlotProtocol ? stored : length;  // the protocol's is cut
      EXPECT_EQ(recorded, r.fieldLength[f.slot]) << f.slot << " " << length;
      EXPECT_STREQ("7", r.size) << f.slot << " " << length;
      EXPECT_STREQ("u", r.frank) << f.slot << " " << length;
    }
  }
}

TEST(ApacheLineParser, NumbersAndDates) {
  LogLineFieldsT r = Parse(kCombined);
  EXPECT_EQ(200, r.retcodeValue);
  EXPECT_EQ(2326, r.sizeValue);
  // With date parsing on, the date's text is stored in lower case.
  EXPECT_STREQ("10/oct/2000:13:55:36 -0700", r.date);
  // Days are counted from 30 Dec 1899, so 10 Oct 2000 is day 36809. The time 13:55:36 adds 50136 /
  // 86400 of a day, and the -0700 zone leaves the value unchanged.
  EXPECT_EQ(36809.0L, r.dateOnly);
  EXPECT_NEAR(36809.0 + 50136.0 / 86400.0, static_cast<double>(r.dateTime), 1e-9);

  LogLineFieldsT skipped = Parse(kCombined, /*skipDates=*/true);
  EXPECT_STREQ("10/Oct/2000:13:55:36 -0700", skipped.date);
  // With date parsing skipped, both date values stay at zero and the text stays as written.
  EXPECT_EQ(0.0L, skipped.dateOnly);
  EXPECT_EQ(0.0L, skipped.dateTime);

  EXPECT_EQ(2326, Parse(kCommon).sizeValue);
  // A size of "-" reads as 0.
  EXPECT_EQ(0, Parse("h - - [d] \"GET / P\" 200 -\n").sizeValue);
}

// Each date gives dateTime in days since 30 Dec 1899, with the time of day as a fraction.
TEST(ApacheLineParser, DateForms) {
  struct {
    const char* date;
    long double dateTime;
  } cases[] = {
      {"10/Oct/2000:24:00:00 +0000", 36809},   // an hour of 24 counts as 0
      {"10/Oct/2000", 36809},                  // no time: midnight
      {"01/Jan/1970:00:00:00 -0700", 25569},
      {"30/Dec/1899:00:00:00", 0},
      {"29/Feb/2000:12:00:00", 36585.5L},
      {"01/Mar/1900:00:00:00", 61},
      {"31/Dec/1899:06:00:00", 1.25L},
      // Numbers with other than their usual digits read as atol reads them.
      {" 1/Oct/2000:13:55:36", 36800 + 50136 / 86400.0L},
      {"10/Oct/2000:13:55:361", 36809 + 50461 / 86400.0L},
      {"10/Oct/2000:13:5:36 +0100", 36809 + (13 * 3600 + 5 * 60 + 6) / 86400.0L},  // "6 +0"
  };
  // For example, "01/Mar/1900" gives 61: 2 for 1 Jan 1900, then 31 days of January and 28 of
  // February, since 1900 is no leap year.
  for (const auto& c : cases) {
    LogLineFieldsT r = Parse(std::string("h - - [") + c.date + "] \"GET / P\" 200 1\n");
    EXPECT_NEAR(static_cast<double>(c.dateTime), static_cast<double>(r.dateTime), 1e-9) << c.date;
  }
}

TEST(ApacheLineParser, MonthsByTheirLetters) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "DEC"};
  for (int m = 0; m < 12; ++m) {
    char text[32];
    snprintf(text, sizeof text, "01/%s/2001:00:00:00", months[m]);
    long double day = 0, dateTime = 0;
    ParseApacheDate(text, day, dateTime);
    // Only the day is checked, counted against kDayNumber18991230; the upper-case "DEC" shows the
    // month's letters match in any case.
    EXPECT_EQ(DayNumber(1, m + 1, 2001) - kDayNumber18991230, static_cast<int>(day)) << months[m];
  }
}

TEST(ApacheLineParser, DayNumbers) {
  EXPECT_EQ(25569, DayNumber(1, 1, 1970) - kDayNumber18991230);
  EXPECT_EQ(36809, DayNumber(10, 10, 2000) - kDayNumber18991230);
  // kDayNumber18991230 is the DayNumber of 30 Dec 1899, so the differences above are days since
  // that date.
  EXPECT_EQ(kDayNumber18991230, DayNumber(30, 12, 1899));
  // A line without a date: day 0 of January of year 0, before every real date.
  LogLineFieldsT r = Parse("h - - x\n");
  EXPECT_EQ(-693960.0L, r.dateOnly);
}

// None of these may crash or write past a buffer (the sanitizer build checks).
TEST(ApacheLineParser, BadInputIsNeverRefused) {
  // Every byte value except the zero, which would end the line early.
  std::string binary;
  for (int i = 1; i < 256; ++i) binary += static_cast<char>(i);
  // Lines of 1999 bytes fill the line's capacity; the last line makes every field longer than its
  // buffer.
  const std::string lines[] = {
      "", "x", std::string(1999, 'a'), std::string(1999, ' '), std::string(1999, '"'),
      std::string(1999, '['), std::string(1999, ']'), std::string(1999, '\\'), binary,
      "h - - [" + std::string(1990, '9') + "] \"" + std::string(1500, 'u') + " " +
          std::string(400, 'p') + "\" 1 2 \"s://" + std::string(1200, 'd') + "/?" +
          std::string(900, 'q') + "\" \"" + std::string(300, 'a') + "\"",
  };
  for (const std::string& line : lines) {
    LogLineFieldsT r = Parse(line);
    // Each text buffer must still end in a zero inside its own size.
    EXPECT_LT(strlen(r.host), sizeof r.host);
    EXPECT_LT(strlen(r.url), sizeof r.url);
    EXPECT_LT(strlen(r.refererDomain), sizeof r.refererDomain);
    EXPECT_LT(strlen(r.agent), sizeof r.agent);
  }
  // A line of nothing but quotes leaves the url empty and the size 0.
  LogLineFieldsT quotes = Parse(std::string(1999, '"'));
  EXPECT_STREQ("", quotes.url);
  EXPECT_EQ(0, quotes.sizeValue);
}

// Whitespace, a sign and leading digits are read, as atol reads them; an empty string or a lone
// "-" gives 0.
TEST(AsciiToInt32, ReadsLikeAtolAndWraps) {
  EXPECT_EQ(0, engine::AsciiToInt32(""));
  EXPECT_EQ(0, engine::AsciiToInt32("-"));
  EXPECT_EQ(-12, engine::AsciiToInt32("  -12x"));
  EXPECT_EQ(404, engine::AsciiToInt32("+404"));
  // Values past the 32-bit range wrap around: 2147483648 gives -2147483648, and 5000000000 -
  // 4294967296 gives 705032704.
  EXPECT_EQ(-2147483648LL, engine::AsciiToInt32("2147483648"));
  EXPECT_EQ(705032704, engine::AsciiToInt32("5000000000"));
}

}  // namespace
