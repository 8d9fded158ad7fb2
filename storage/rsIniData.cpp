/*
 * Reads and writes INI text between a memory stream and a TrsStorage, one "name=value" line per
 * key, with prefixes such as "hex:", "curr:", "int64:" or "text:" marking values that are not
 * plain text or numbers. SaveToStream writes the template's lines before its %BODY% line, then the
 * root section and the other sections, then the template's lines after it. LoadFromStream pads the
 * stream so the text ends in zero bytes, turns UTF-16 text into UTF-8, skips the template prefix,
 * and counts lines to grow the storage's lists once. StorageFill then parses each line into
 * StoreValue. Both directions take settings_ afresh from the current format settings, so
 * separators and date layouts follow whatever settings hold at that moment.
 */
#include "storage/rsIniData.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "storage/rsUtils.h"

namespace {

// The template line that marks where the sections go, with its CRLF, because templates are
// compared and searched after each of their lines has been joined with "\r\n".
const char kBodyLine[] = "%BODY%\r\n";

// Zero bytes after the text in the stream while it is read: two end an 8-bit text, and
// two more keep a 16-bit walk of an odd-length text within the image.
constexpr size_t kImagePadding = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Only ASCII A to Z are shifted, so the bytes of UTF-8 text pass unchanged and prefix matches stay
// byte-exact for them.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// For example "HEX:0A" starts with "hex:", and a text shorter than the prefix never does.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

// The size check comes first, so "Trues" is not "True".
bool EqualsNoCase(const std::string& text, const char* word) {
  return text.size() == std::strlen(word) && StartsWithNoCase(text, word);
}

// Tab, CR and LF count too, and bytes of 0x80 and above do not, being compared unsigned; a hit
// sends WriteString to the "text:" form.
bool HasControlChars(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// Bytes up to 0x20, blank and control bytes, go at both ends.
std::string Trimmed(const std::string& line) {
  size_t start = 0;
  size_t end = line.size();
  while (start < end && static_cast<unsigned char>(line[start]) <= 0x20) ++start;
  while (end > start && static_cast<unsigned char>(line[end - 1]) <= 0x20) --end;
  // An all-blank line gives an empty string, which StorageFill skips.
  return line.substr(start, end - start);
}

// A non-hex character gives -1, which DecodeText takes as 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Steps over one line end: CRLF, a lone CR or a lone LF, so "\n\r" counts as two. The position
// must be in zero-terminated text.
void SkipLineEnd(const char*& position) {
  if (*position == '\r') {
    ++position;
    if (*position == '\n') ++position;
  } else if (*position == '\n') {
    ++position;
  }
}

// One to four bytes by range: U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The 8-bit text of a little-endian UTF-16 image after its mark, up to its first zero unit:
// UTF-8, as the rest of this system's 8-bit text on this platform. An unpaired surrogate
// becomes U+FFFD. The image must end in a zero unit.
std::string WideToUtf8(const unsigned char* image, size_t size) {
  std::string text;
  // Starts past the two-byte mark.
  size_t i = 2;
  const auto unitAt = [&](size_t at) -> uint32_t {
    // A unit that would reach past size reads as 0, which ends the loop.
    return at + 1 < size ? image[at] | (image[at + 1] << 8) : 0;
  };
  for (uint32_t unit = unitAt(i); unit != 0; unit = unitAt(i)) {
    i += 2;
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00) {
      const uint32_t low = unitAt(i);
      if (low >= 0xDC00 && low < 0xE000) {
        i += 2;
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
      // The unit after an unpaired high surrogate is not consumed; the next pass reads it on its
      // own.
      unit = 0xFFFD;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      unit = 0xFFFD;
    }
    AppendUtf8(text, unit);
  }
  return text;
}

[[noreturn]] void RaiseConversion(const std::string& text, const char* what) {
  throw ErsStorageError("'" + text + "' is not a valid " + what);
}

int32_t IntegerOrRaise(const std::string& text) {
  int32_t value;
  if (!RSTryStrToInt(text, value)) RaiseConversion(text, "integer value");
  return value;
}

}  // namespace

// The default template is the single body line, so IsTemplateStored answers false until it is
// changed.
TrsIniData::TrsIniData() {
  defaultExt = ".ini";
  template_ = {"%BODY%"};
}

bool TrsIniData::IsTemplateStored() const {
  std::string text;
  for (const std::string& line : template_) text += line + "\r\n";
  // True whenever the joined template differs from the body line, an empty template ("") included.
  return text != kBodyLine;
}

// ---- Writer ----

void TrsIniData::EncodeText(std::string& destination, const std::string& text) {
  // Counts the bytes added by escapes: one for each '$', which doubles, and two for each control
  // byte, which becomes '$' and two hex digits; the reserve also covers the two quotes.
  size_t count = 0;
  for (const char c : text) {
    if (c == '$') count += 1;
    else if (static_cast<unsigned char>(c) < 0x20) count += 2;
  }
  destination.reserve(destination.size() + text.size() + count + 2);
  destination += '"';
  // Without escapes the text is copied whole; otherwise "a", tab, "b$" becomes "a$09b$$", which
  // DecodeText turns back.
  if (count == 0) {
    destination += text;
  } else {
    for (const char c : text) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (c == '$') {
        destination += "$$";
      } else if (byte < 0x20) {
        destination += '$';
        destination += RSHexDigits[byte >> 4];
        destination += RSHexDigits[byte & 15];
      } else {
        destination += c;
      }
    }
  }
  destination += '"';
}

void TrsIniData::SaveToStream(TrsMemoryStream& stream) {
  TrsStreamData::SaveToStream(stream);
  BufferClear();
  // The writer always writes 8-bit text.
  wideText = false;
  settings_ = RSCurrentFormatSettings();

  std::string templateText;
  for (const std::string& line : template_) templateText += line + "\r\n";
  const size_t body = templateText.find(kBodyLine);
  // Without a body line the whole template goes before the sections and nothing follows them.
  BufferWriteStr(body == std::string::npos ? templateText : templateText.substr(0, body));

  if (TrsStorage* storage = Storage()) {
    progressTotal = storage->KeyCount();
    DoProgress();
    // The root section, index -1 and number 0, goes before the listed sections.
    WriteSection(-1, 0);
    for (int i = 0; i < storage->SectionCount(); ++i) {
      WriteSection(i, storage->GetSectionItem(i).Number);
    }
  }

  if (body != std::string::npos) {
    const std::string tail = templateText.substr(body + std::strlen(kBodyLine));
    // A tail that is only one empty line is dropped.
    if (!tail.empty() && tail != "\r\n") BufferWriteStr(tail);
  }
  BufferFlush();
}

void TrsIniData::WriteSection(int index, int sectionNumber) {
  const TrsStorage& storage = *Storage();
  int first = 0;
  int end = 0;
  const bool hasKeys = storage.KeyFindRange(sectionNumber, first, end);
  // A section without keys is skipped unless soSaveEmptySection is set; then only its header is
  // written, without the blank line that follows a section's keys.
  if (!hasKeys && !(storage.Options & soSaveEmptySection)) return;
  std::string header = "[";
  header += storage.SectionFullName(index);
  header += ']';
  BufferWriteStr(header);
  BufferWriteEOL();
  if (!hasKeys) return;
  for (int k = first; k < end; ++k) {
    // One step per key, matching the progressTotal of KeyCount set in SaveToStream.
    ++progressCount;
    DoProgress();
    const TrsKeyItem& key = storage.GetKeyItem(k);
    BufferWriteStr(key.Name);
    BufferWrite("=", 1);
    WriteValue(key);
    BufferWriteEOL();
  }
  BufferWriteEOL();
}

void TrsIniData::WriteString(const std::string& text) {
  // Text with control bytes is written as text: followed by the escaped, quoted form, which
  // StoreValue's 't' case decodes.
  if (HasControlChars(text)) {
    std::string encoded = "text:";
    EncodeText(encoded, text);
    BufferWriteStr(encoded);
  } else {
    BufferWriteStr(RSLQuoteStr(text));
  }
}

void TrsIniData::WriteValue(const TrsKeyItem& key) {
  const char separator = settings_.DecimalSeparator;
  const TrsValue& value = key.Value;
  switch (key.Type()) {
    case ktString:
      WriteString(std::get<std::string>(value));
      break;
    case ktBuffer: {
      const TrsBytes& bytes = std::get<TrsBytes>(value);
      // Long hex text is split into lines ending in a backslash and continued after two spaces;
      // CalcBufSize follows such lines when reading. These globals are set anew for each buffer
      // value.
      RSHexStrLineSeparator = "\\\r\n  ";
      const size_t offset = key.Name.size() + 6;
      RSHexStrStartOffset = offset < INT_MAX ? static_cast<int>(offset) : INT_MAX;
      RSHexStrCompact = (CompactOptions & coHexStr) != 0;
      BufferWriteStr("hex:" + BinBufToHexStr(bytes.data(), bytes.size()));
      break;
    }
    case ktInteger:
      BufferWriteFmt(11, "%d", std::get<int32_t>(value));
      break;
    case ktFloat: {
      std::string text = RSFloatToGeneralStr(std::get<double>(value), separator);
      // A text without the decimal separator gets the separator and a 0 appended, so that "3"
      // becomes "3.0" and is not read back as an integer.
      if (text.find(separator) == std::string::npos) {
        text += separator;
        text += '0';
      }
      BufferWriteStr(text);
      break;
    }
    case ktCurrency:
      BufferWriteStr("curr:" + RSCurrToStr(std::get<TrsCurrency>(value).Value, separator));
      break;
    case ktDateTime: {
      const double date = std::get<TrsDateTime>(value).Value;
      BufferWriteStr(FixedDateTimeFormat ? "fxdate:" + RSLDateTimeToXMLStr(date)
                                         : "date:" + RSDateTimeToLocalStr(date, settings_));
      break;
    }
    case ktBoolean:
      BufferWriteStr(std::get<bool>(value) ? "True" : "False");
      break;
    case ktPoint: {
      const TrsPoint point = std::get<TrsPoint>(value);
      BufferWriteFmt(31, "point:%d,%d", point.X, point.Y);
      break;
    }
    case ktInt64: {
      const long long number = std::get<int64_t>(value);
      // A value within the 32-bit range gets the "int64:" prefix, since its bare digits would read
      // back as a 32-bit integer; larger values go bare.
      if (number >= INT32_MIN && number <= INT32_MAX) BufferWriteFmt(26, "int64:%lld", number);
      else BufferWriteFmt(20, "%lld", number);
      break;
    }
    case ktPointer:
      // A pointer value is written as a 32-bit integer and so reads back as an integer key.
      BufferWriteFmt(11, "%d", static_cast<int32_t>(std::get<TrsPointer>(value).Value));
      break;
    default:  // none
      break;
  }
}

// ---- Reader ----

void TrsIniData::LoadFromStream(TrsMemoryStream& stream) {
  TrsStreamData::LoadFromStream(stream);
  settings_ = RSCurrentFormatSettings();
  wideText = false;
  if (Storage() == nullptr) return;

  const size_t size = stream.Size();
  const size_t position = stream.Position();
  // Puts back the stream's size and position on every exit, the throws of RaiseConversion
  // included.
  struct StreamBack {
    TrsMemoryStream& stream;
    size_t size, position;
    ~StreamBack() {
      stream.SetSize(size);
      stream.Seek(position);
    }
  } streamBack{stream, size, position};
  stream.SetSize(size + kImagePadding);
  const unsigned char* image = stream.Memory();
  // An empty stream reads nothing, after the padding.
  if (size == 0) return;

  // UTF-16 text becomes 8-bit text first; the rest of the reader sees bytes only.
  std::string converted;
  const char* text = reinterpret_cast<const char*>(image);
  const bool littleEndian = size >= 2 && image[0] == 0xFF && image[1] == 0xFE;
  const bool bigEndian = size >= 2 && image[0] == 0xFE && image[1] == 0xFF;
  if (littleEndian || bigEndian) {
    wideText = true;
    if (bigEndian) {
      // The copy takes the padding with it, so the zero units that end the text stay zero after
      // the swap.
      std::vector<unsigned char> swapped(image, image + size + kImagePadding);
      SwapBytes(swapped.data(), swapped.size());
      converted = WideToUtf8(swapped.data(), swapped.size());
    } else {
      converted = WideToUtf8(image, size + kImagePadding);
    }
    // converted lives until this function returns, and all parsing happens before that.
    text = converted.c_str();
  }

  parsePos = text;
  TemplateSkipPrefix();
  int sectionCount = 0;
  int keyCount = 0;
  CalcItemsCnt(sectionCount, keyCount);
  progressTotal = keyCount;
  // Nothing is grown or filled when the counts found no lines.
  if (sectionCount > 0 || keyCount > 0) {
    Storage()->SectionListGrow(sectionCount);
    Storage()->KeyListGrow(keyCount);
    StorageFill();
  }
}

// Skips everything before the first '[' that opens a line, the template prefix that SaveToStream
// wrote. Keys above that line are skipped with it, and text without such a line yields nothing.
void TrsIniData::TemplateSkipPrefix() {
  const char* p = parsePos;
  bool lineStart = true;
  while (*p != '\0' && !(*p == '[' && lineStart)) {
    lineStart = IsLineEnd(*p);
    ++p;
  }
  parsePos = p;
}

// Counts, after leading spaces, lines starting with '[' as sections and every other non-empty line
// as a key, comments included, so the counts may exceed what StorageFill stores. They are clamped
// to INT_MAX.
void TrsIniData::CalcItemsCnt(int& sectionCount, int& keyCount) const {
  long long sections = 0;
  long long keys = 0;
  const char* p = parsePos;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    if (*p == '[') ++sections;
    else if (*p != '\0' && !IsLineEnd(*p)) ++keys;
    while (*p != '\0' && !IsLineEnd(*p)) ++p;
    while (IsLineEnd(*p)) ++p;
  }
  sectionCount = sections < INT_MAX ? static_cast<int>(sections) : INT_MAX;
  keyCount = keys < INT_MAX ? static_cast<int>(keys) : INT_MAX;
}

// Returns the line without its end and moves past one line end.
std::string TrsIniData::GetFileString(const char*& position) {
  const char* start = position;
  while (*position != '\0' && !IsLineEnd(*position)) ++position;
  std::string line(start, static_cast<size_t>(position - start));
  SkipLineEnd(position);
  return line;
}

void TrsIniData::StorageFill() {
  TrsStorage& storage = *Storage();
  DoProgress();
  const char* p = parsePos;
  while (*p != '\0') {
    const char* lineStart = p;
    // p has moved past the line before any continue, so every pass makes progress.
    const std::string line = Trimmed(GetFileString(p));
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      storage.SetRootSection(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t equals = line.find('=');
    // Name and value split at the first '=' and are not trimmed: "a = 1" gives name "a " and value
    // " 1", which is stored as text.
    if (equals == std::string::npos) continue;
    const char first = line[0];
    // A comment is only checked here, since a comment line without '=' was skipped above.
    if (first == '#' || first == '/' || first == ';' || first == '\\') continue;
    ++progressCount;
    DoProgress();
    // lineStart and p go along so that StoreBuffer can read continuation lines and move p past
    // them.
    StoreValue(line.substr(0, equals), line.substr(equals + 1), lineStart, p);
  }
  parsePos = p;
}

// Drops one leading quote and a quote at the very end; "$$" gives '$' and "$XY" gives one byte, a
// non-hex digit counting as 0, so "$G1" gives 0x01.
std::string TrsIniData::DecodeText(const char* position, const char* end) {
  std::string text;
  const char* p = position;
  if (p < end && *p == '"') ++p;
  while (p < end) {
    if (*p == '$') {
      if (p + 1 < end && p[1] == '$') {
        text += '$';
        p += 2;
        continue;
      }
      // Fewer than three bytes left: a "$4" at the end is dropped.
      if (end - p < 3) break;  // an escape cut short by the line end gives nothing
      const int high = HexValue(p[1]);
      const int low = HexValue(p[2]);
      text += static_cast<char>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
      p += 3;
      continue;
    }
    if (*p == '"' && p + 1 == end) break;
    text += *p++;
  }
  return text;
}

size_t TrsIniData::CalcBufSize(const char*& position) {
  // The text starts after a ":", so the byte before any line end of it is in the image.
  const char* start = position;
  const char* p = position;
  for (;;) {
    while (*p != '\0' && !IsLineEnd(*p)) ++p;
    // A line whose last character is ',' or '\\' goes on in the next one; the length covers those
    // line ends and continuation characters as well.
    if (*p == '\0' || (p[-1] != ',' && p[-1] != '\\')) break;
    SkipLineEnd(p);
  }
  position = p;
  return static_cast<size_t>(p - start);
}

void TrsIniData::StoreBuffer(const std::string& name, const char* lineStart,
                             const char*& position) {
  // The text starts after the line's last colon, that of "hex:" in a valid text, and may
  // go on over further lines.
  const char* lineEnd = lineStart;
  while (*lineEnd != '\0' && !IsLineEnd(*lineEnd)) ++lineEnd;
  // The value StorageFill passed is one trimmed line, so the raw text is read again from the
  // line's start, back from its end to its last colon.
  const char* hex = lineEnd;
  while (hex[-1] != ':') --hex;
  const char* hexEnd = hex;
  const size_t length = CalcBufSize(hexEnd);
  Storage()->WriteBuffer(name, HexStrToBinBuf(hex, length));
  // Resumes after the hex text's last line and its line end, so StorageFill does not parse
  // continuation lines as keys.
  position = hexEnd;
  SkipLineEnd(position);
}

void TrsIniData::StoreValue(const std::string& name, const std::string& value,
                            const char* lineStart, const char*& position) {
  TrsStorage& storage = *Storage();
  const size_t n = value.size();
  // Checked in this order: empty, quoted, numeric, prefixed, and last anything else, stored as
  // written.
  if (n == 0) {
    storage.WriteText(name, "");
    return;
  }
  if (n >= 2 && value.front() == '"' && value.back() == '"') {
    // Quoted text is stored without its quotes and without escape decoding.
    storage.WriteText(name, value.substr(1, n - 2));
    return;
  }
  const char first = value[0];
  if (first == '+' || first == '-' || IsDigit(first)) {
    // IsDigitValue picks the number kind; any other answer falls through to the prefix checks and
    // then to plain text.
    switch (IsDigitValue(value.data(), n, settings_.DecimalSeparator)) {
      case dcInteger: {
        int32_t number = 0;
        // The text was already classed as an integer; number stays 0 if the conversion fails.
        RSTryStrToInt(value, number);
        storage.WriteInteger(name, number);
        return;
      }
      case dcFloat:
        storage.WriteFloat(name, DigitValueToFloat(value.data(), n, settings_.DecimalSeparator));
        return;
      case dcInt64: {
        int64_t number = 0;
        RSTryStrToInt64(value, number);
        storage.WriteInt64(name, number);
        return;
      }
      default:
        break;
    }
  }
  switch (LowerAscii(first)) {
    case 'c':
      if (StartsWithNoCase(value, "curr:")) {
        const std::string rest = value.substr(5);
        int64_t currency = 0;
        // Invalid currency text throws, quoting the part after the prefix.
        if (!RSTryStrToCurr(rest, settings_.DecimalSeparator, currency)) {
          RaiseConversion(rest, "floating point value");
        }
        storage.SetValue(name, TrsCurrency{currency});
        return;
      }
      break;
    case 'd':
      if (StartsWithNoCase(value, "date:")) {
        const std::string rest = value.substr(5);
        double date = 0;
        if (!RSTryLocalStrToDateTime(rest, settings_, date)) RaiseConversion(rest, "date and time");
        storage.SetValue(name, TrsDateTime{date});
        return;
      }
      break;
    case 'f':
      if (EqualsNoCase(value, "False")) {
        storage.SetValue(name, false);
        return;
      }
      if (StartsWithNoCase(value, "fxdate:")) {
        double date = 0;
        if (RSLXMLStrToDateTime(value.substr(7), date)) storage.SetValue(name, TrsDateTime{date});
        return;  // a text of another layout stores nothing
      }
      break;
    case 'h':
      if (StartsWithNoCase(value, "hex:")) {
        // The buffer is read from the raw lines, not from value, since it may span several lines.
        StoreBuffer(name, lineStart, position);
        return;
      }
      break;
    case 'i':
      if (StartsWithNoCase(value, "int64:")) {
        const std::string rest = value.substr(6);
        int64_t number = 0;
        if (!RSTryStrToInt64(rest, number)) RaiseConversion(rest, "integer value");
        storage.WriteInt64(name, number);
        return;
      }
      break;
    case 'p':
      if (StartsWithNoCase(value, "point:")) {
        const std::string rest = value.substr(6);
        const size_t comma = rest.find(',');
        const int32_t x = IntegerOrRaise(rest.substr(0, comma));
        // y is taken from up to 255 characters after the first comma, so "point:1,2,3" hands "2,3"
        // to IntegerOrRaise, and a text without a comma hands it "".
        const int32_t y =
            IntegerOrRaise(comma == std::string::npos ? "" : rest.substr(comma + 1, 255));
        storage.WritePoint(name, TrsPoint{x, y});
        return;
      }
      break;
    case 't':
      if (EqualsNoCase(value, "True")) {
        storage.SetValue(name, true);
        return;
      }
      if (StartsWithNoCase(value, "text:")) {
        // Decodes from just after "text:" to the value's end.
        storage.WriteText(name, DecodeText(value.data() + 5, value.data() + n));
        return;
      }
      break;
    default:
      break;
  }
  storage.WriteText(name, value);
}
