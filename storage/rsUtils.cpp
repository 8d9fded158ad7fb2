/*
 * Converts binary buffers, XML date values and number texts of the settings text, and classifies a
 * value text as integer, 64-bit integer or float. BinBufToHexStr reads three globals that a caller
 * sets just before calling it. RSHexStrCompact and RSHexStrStartOffset apply to that one call and
 * are reset afterwards, while RSHexStrLineSeparator stays. Floats are rebuilt in '.' notation
 * before std::from_chars reads them, so the decimal separator may be any character.
 */
#include "storage/rsUtils.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "storage/rsSysUtils.h"

const char RSHexDigits[17] = "0123456789ABCDEF";
std::string RSHexStrLineSeparator = "\r\n";
// Column at which the hex text starts; it is added to the first line's counter and reset to 0 by
// each call.
int RSHexStrStartOffset = 0;
// Applies to one call: the next BinBufToHexStr writes bare digit pairs and clears it.
bool RSHexStrCompact = false;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Line breaks, blanks, commas and backslashes are skipped between pairs, but not inside a pair.
bool IsHexFiller(char c) { return c == '\r' || c == '\n' || c == ' ' || c == ',' || c == '\\'; }

// What may follow the digits of a float written in scientific notation: "E", an optional
// sign, digits, and the separator with zeros that the writer appends ("E020.0").
bool IsExponentTail(const char* text, size_t length, char decimalSeparator) {
  // "E020.0" and "e-5" pass; "E" alone and "E5.1" fail.
  size_t i = 0;
  if (i == length || (text[i] != 'E' && text[i] != 'e')) return false;
  ++i;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsStart = i;
  while (i < length && IsDigit(text[i])) ++i;
  if (i == digitsStart) return false;
  if (i == length) return true;
  if (text[i] != decimalSeparator) return false;
  ++i;
  const size_t zerosStart = i;
  while (i < length && text[i] == '0') ++i;
  return i == length && i > zerosStart;
}

// Skips non-digits such as a sign; IsDigitValue calls it with at most 19 digits, which fit in
// uint64_t.
uint64_t DigitsValue(const char* text, size_t length) {
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (IsDigit(text[i])) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

// Reads one number of the fixed date form; -1 when it is no decimal number.
int FixedFormNumber(const std::string& text, size_t start, size_t count) {
  int32_t value;
  // A sign is accepted, so "-1" returns -1, which the caller rejects like a non-number.
  return RSTryStrToInt(text.substr(start, count), value) ? value : -1;
}

}  // namespace

std::string RSLQuoteStr(const std::string& text) {
  // An empty text and a text already in quotes come back unchanged; a single '"' counts as
  // enclosed.
  if (text.empty() || (text.front() == '"' && text.back() == '"')) return text;
  return '"' + text + '"';
}

std::string BinBufToHexStr(const void* bytes, size_t length) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  std::string text;
  if (RSHexStrCompact) {
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
      text += RSHexDigits[data[i] >> 4];
      text += RSHexDigits[data[i] & 15];
    }
    RSHexStrCompact = false;
    return text;
  }
  const std::string& separator = RSHexStrLineSeparator;
  const size_t cr = separator.find('\r');
  const size_t lf = separator.find('\n');
  // The columns the separator takes before its line break; "\r\n" takes none.
  const long long before = static_cast<long long>(cr == std::string::npos ? separator.size() : cr);
  const long long limit = 77 - before;
  const long long restart =
      static_cast<long long>(lf == std::string::npos ? 0 : separator.size() - lf - 1) + 1;
  long long counter = static_cast<long long>(RSHexStrStartOffset) + 1;
  text.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    text += RSHexDigits[data[i] >> 4];
    text += RSHexDigits[data[i] & 15];
    if (i + 1 == length) break;
    text += ',';
    counter += 3;
    // With "\r\n" and offset 0, the counter passes 77 after 26 bytes, so a full line holds 78
    // characters; no break is made before the last byte, so it never stands alone.
    if (counter > limit && length - (i + 1) >= 2) {
      text += separator;
      counter = restart;
    }
  }
  RSHexStrStartOffset = 0;
  return text;
}

TrsBytes HexStrToBinBuf(const char* text, size_t length) {
  TrsBytes bytes;
  size_t i = 0;
  while (i < length) {
    if (IsHexFiller(text[i])) {
      ++i;
      continue;
    }
    const int high = HexValue(text[i]);
    const int low = i + 1 < length ? HexValue(text[i + 1]) : -1;
    // An odd digit, a character that is neither hex nor filler, or a trailing half pair empties
    // the whole result.
    if (high < 0 || low < 0) return TrsBytes();
    // "0A,FF\r\n10" gives the bytes 0x0A, 0xFF and 0x10.
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

std::string RSLDateTimeToXMLStr(double value) {
  const TrsDateTimeParts p = DecodeDateTime(value);
  char text[64];
  // Milliseconds are not padded, so 5 ms becomes ".5"; the reader takes the whole tail as the
  // millisecond count and reads it back the same.
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%d", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second, p.MilliSecond);
  return text;
}

bool RSLXMLStrToDateTime(const std::string& text, double& value) {
  // Separators at positions 5, 8, 11, 14, 17 and 20 (counting from 1).
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != '.') {
    return false;
  }
  const int year = FixedFormNumber(text, 0, 4);
  const int month = FixedFormNumber(text, 5, 2);
  const int day = FixedFormNumber(text, 8, 2);
  const int hour = FixedFormNumber(text, 11, 2);
  const int minute = FixedFormNumber(text, 14, 2);
  const int second = FixedFormNumber(text, 17, 2);
  // An empty tail fails RSTryStrToInt, so at least one millisecond digit is required.
  const int milliSecond = FixedFormNumber(text, 20, std::string::npos);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 ||
      milliSecond < 0) {
    return false;
  }
  // A well-formed but impossible field such as month 13 raises ErsStorageError from EncodeDate or
  // EncodeTime instead of returning false.
  const double date = EncodeDate(year, month, day);
  value = ComposeDateTime(date, EncodeTime(hour, minute, second, milliSecond));
  return true;
}

int IsDigitValue(const char* text, size_t length, char decimalSeparator) {
  // Counts digits, allowing a sign only first and one separator; the first other character ends
  // the scan, and the rest must be an exponent tail.
  size_t digits = 0;
  bool separatorSeen = false;
  size_t i = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      ++digits;
    } else if ((c == '+' || c == '-') && i == 0) {
    } else if (c == decimalSeparator && !separatorSeen) {
      separatorSeen = true;
    } else {
      break;
    }
  }
  if (digits == 0) return dcNone;
  if (i < length) {
    return IsExponentTail(text + i, length - i, decimalSeparator) ? dcFloat : dcNone;
  }
  if (separatorSeen) return dcFloat;
  // Up to nine digits fit int32. Ten are tested against the int32 limits, so "2147483648" gives
  // dcInt64 and "-2147483648" gives dcInteger. From 11 to 18 digits fit int64, and 19 are tested
  // against its limits.
  if (digits < 10) return dcInteger;
  if (digits > 19) return dcNone;
  const bool negative = text[0] == '-';
  const uint64_t magnitude = DigitsValue(text, length);  // 19 digits fit in 64 bits unsigned
  if (digits == 10) {
    return magnitude <= (negative ? 2147483648u : 2147483647u) ? dcInteger : dcInt64;
  }
  if (digits < 19) return dcInt64;
  return magnitude <= (negative ? 9223372036854775808u : 9223372036854775807u) ? dcInt64 : dcNone;
}

double DigitValueToFloat(const char* text, size_t length, char decimalSeparator) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string whole, fraction;
  for (; i < length && IsDigit(text[i]); ++i) whole += text[i];
  if (i < length && text[i] == decimalSeparator) {
    for (++i; i < length && IsDigit(text[i]); ++i) fraction += text[i];
  }
  long long exponent = 0;
  if (i < length && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    for (; i < length && IsDigit(text[i]); ++i) {
      // Accumulation stops once the exponent reaches 100000, which already over- or underflows any
      // double and keeps the count from overflowing.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');  // far past any double
    }
    if (negativeExponent) exponent = -exponent;
  }
  // Empty parts become "0": with ',' as the separator, "1,5E3" becomes "1.5e3".
  const std::string normal = std::string(negative ? "-" : "") + (whole.empty() ? "0" : whole) +
                             '.' + (fraction.empty() ? "0" : fraction) + 'e' +
                             std::to_string(exponent);
  double value = 0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (result.ec != std::errc::result_out_of_range) return value;
  // Out of range either way: too large is an error, too small is zero.
  const size_t firstWhole = whole.find_first_not_of('0');
  long long order;
  if (firstWhole != std::string::npos) {
    // order is the decimal position of the leading nonzero digit: "1E400" gives 401 and throws,
    // while "1E-400" gives -399 and returns a zero with the text's sign.
    order = static_cast<long long>(whole.size() - firstWhole) + exponent;
  } else {
    const size_t firstFraction = fraction.find_first_not_of('0');
    // In "0.001E-400" the first nonzero fraction digit is at index 2, giving order -402.
    order = firstFraction == std::string::npos
                ? 0
                : exponent - static_cast<long long>(firstFraction);
  }
  if (order > 0) throw ErsStorageError("Floating point overflow");
  return negative ? -0.0 : 0.0;
}

void SwapBytes(unsigned char* text, size_t length) {
  for (size_t i = 0; i + 1 < length; i += 2) {
    // Swaps byte pairs in place until a pair of two zero bytes; an odd last byte is left as it is.
    if (text[i] == 0 && text[i + 1] == 0) break;
    const unsigned char first = text[i];
    text[i] = text[i + 1];
    text[i + 1] = first;
  }
}
