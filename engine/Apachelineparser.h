// The parsed log line and the parser that splits an Apache combined-format line
// into it.
//
//   LogFileLineParser_Apache parser;
//   LogLineFieldsT record;
//   engine::ClearFields(record);
//   parser.ParseLine(line, record);   // record.host, record.url, record.fieldStart[...]
//
// A line that does not follow the format is never refused: the parser fills what it
// finds and leaves the rest empty or zero. Every text is cut to its buffer's capacity
// less one; the recorded lengths say how long the field really was in the line.
#ifndef BRISQUEL_ENGINE_APACHELINEPARSER_H_
#define BRISQUEL_ENGINE_APACHELINEPARSER_H_

#include <cstdint>

#include "engine/ByteScan.h"

// Position of a field within the line; indexes fieldStart and fieldLength.
enum LogLineSlotT {
  kSlotLine = 0,
  kSlotHost = 1,
  kSlotIdent = 2,
  kSlotFrank = 3,
  kSlotDate = 4,
  kSlotMethod = 5,
  kSlotUrl = 6,
  kSlotProtocol = 7,
  kSlotRetcode = 8,
  kSlotSize = 9,
  kSlotReferer = 10,
  kSlotRefererDomain = 11,
  kSlotRefererSearch = 12,
  kSlotAgent = 13,
};

constexpr int kSlotCount = 20;

// A set of slots, one bit each (1 << slot): the fields that a split fills.
using SlotSet = uint32_t;
constexpr SlotSet SlotBit(int slot) { return SlotSet{1} << slot; }
constexpr SlotSet kAllSlots = (SlotBit(kSlotAgent) << 1) - SlotBit(kSlotHost);

// The engine's line buffer: at most 1999 bytes of a line and a terminating zero.
constexpr int kLineCapacity = 2000;

struct LogLineFieldsT {
  char host[128];
  char ident[64];
  char frank[64];
  char date[30];
  char method[64];
  char url[1024];
  char protocol[64];
  char retcode[32];
  char size[32];
  char referer[1024];
  char refererDomain[255];
  char refererSearch[512];
  char agent[1024];  // as long as url and referer: crawlers name themselves late in long agents
  int32_t retcodeValue;
  int32_t sizeValue;
  long double dateTime;  // days since 30 December 1899, time of day as the fraction
  long double dateOnly;  // the same day count without the time
  int fieldStart[kSlotCount];
  int fieldLength[kSlotCount];
  // A bit per LogLineSlotT for the fields the split found in the line; a missing
  // field's start and length say nothing about where it would stand.
  uint32_t foundSlots;
};

constexpr bool FoundInLine(const LogLineFieldsT& record, int slot) {
  return (record.foundSlots >> slot & 1u) != 0;
}

namespace engine {

// Empties every text and zeroes every number of the record. Equivalent, for everything
// that reads the record, to filling it with zero bytes, at a fraction of the cost:
// readers never look past a text's terminating zero.
void ClearFields(LogLineFieldsT& record);
// Empties the texts, numbers and positions of the slots in the set alone.
void ClearSlots(LogLineFieldsT& record, SlotSet slots);

}  // namespace engine

// The line-splitter interface.
class LogFileLineParser {
 public:
  LogFileLineParser() = default;

  // Fills the record (which the caller has cleared) from a zero-terminated line.
  virtual void ParseLine(const char* line, LogLineFieldsT& record);

  void SetSkipDateParsing(bool skip) { skipDateParsing = skip; }
  bool SkipDateParsing() const { return skipDateParsing; }

 protected:
  ~LogFileLineParser() = default;  // held by value, never deleted through the base

  bool skipDateParsing = false;
};

class LogFileLineParser_Apache final : public LogFileLineParser {
 public:
  // Parses the first 1999 bytes of the line, as many as the engine's line buffer holds.
  void ParseLine(const char* line, LogLineFieldsT& record) override;
  // The same without copying the line first, and only as far as the fields in the set
  // need: the line must hold at most 1999 bytes and lie in a buffer that can be read
  // kByteScanPadding - 1 bytes past its terminating zero. The texts, starts, lengths and
  // numbers of the slots in the set come out as a whole parse gives them; the other
  // texts and numbers keep what they held, and over the line that the record was parsed
  // from, so do their starts and lengths. Unlike ParseLine, it needs no cleared record.
  void ParsePaddedLine(const char* line, LogLineFieldsT& record, SlotSet slots = kAllSlots);

 private:
  bool Wants(int slot) const { return (wanted & SlotBit(slot)) != 0; }
  // Whether a slot after this one is wanted, so that the parse must go on.
  bool WantsAfter(int slot) const { return (wanted >> (slot + 1)) != 0; }
  int Offset(const char* p) const { return static_cast<int>(p - lineStart); }
  void ParseFields();
  void WalkFields();
  bool ParseWord(char* buffer, int capacity, int slot);
  bool ParseDelimited(char* buffer, int capacity, char opening, char closing, int slot);
  bool ScanDelimited(char opening, char closing, int& start, int& length);
  bool FindDelimited(char opening, char closing, int slot);
  bool SplitRequest();
  bool ParseReferer();
  void MarkFound(int slot) { record->foundSlots |= 1u << slot; }

  const char* lineStart = nullptr;
  LogLineFieldsT* record = nullptr;
  const char* cursor = nullptr;
  SlotSet wanted = kAllSlots;
  LineScanner scan;
  // A copy of a line, where a scan may read past its end.
  char text[kLineCapacity + kByteScanPadding];
};

namespace engine {

// The number at the start of a text as the C library's atol reads it (leading white
// space, an optional sign, decimal digits up to the first other byte; 0 when there are
// none), wrapping around in 32 bits where atol would overflow.
int32_t AsciiToInt32(const char* text);

// Lower case in ASCII alone. Keywords and month names are ASCII, and what a script or a
// date means must not change with the user's locale (a Turkish one lowers 'I' to a
// dotless i).
constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace engine

// Day number of 30 December 1899, the origin of the day counts.
constexpr int kDayNumber18991230 = 693965;

// The day number of a calendar date; only differences of day numbers mean anything.
// The month must lie between 1 and 12.
int DayNumber(int day, int month, int year);

// Converts a text of the form dd/Mon/yyyy:HH:MM:SS (what follows is ignored) into its
// day count and date-time. Lower-cases the month letters of the text in place. A part
// beyond the end of the text reads as 0, so a date without a time is midnight. Dates
// before 30 December 1899 give a negative day count.
void ParseApacheDate(char* text, long double& dayCount, long double& dateTime);

#endif  // BRISQUEL_ENGINE_APACHELINEPARSER_H_
